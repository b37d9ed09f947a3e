#include "kerfmark/util/file/directory_reader.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_ostrivel/base/log_capture.h"
#include "support/temp_folder.h"

namespace kerfmark {
namespace {

using ::testing::HasSubstr;
using Result = DirectoryReader::Result;

TEST(DirectoryReaderTest, ListsNamesWithoutTheDotEntries) {
  const test_support::TempFolder folder;
  const base::FilePath path(folder.path().wstring());
  DirectoryReader reader;
  base::FilePath name;
  ASSERT_TRUE(reader.Open(path));
  EXPECT_EQ(reader.NextFile(&name), Result::kNoMoreFiles);

  std::ofstream(folder.path() / "a").put('x');
  std::filesystem::create_directory(folder.path() / "b");
  ASSERT_TRUE(reader.Open(path));
  std::set<std::wstring> names;
  while (reader.NextFile(&name) == Result::kSuccess) names.insert(name.value());
  EXPECT_EQ(names, (std::set<std::wstring>{L"a", L"b"}));
}

TEST(DirectoryReaderTest, ReportsWhatItCannotOpen) {
  const test_support::TempFolder folder;
  DirectoryReader reader;
  logging::LogCapture log;
  EXPECT_FALSE(reader.Open(base::FilePath()));
  EXPECT_THAT(log.Take(), HasSubstr("] Empty directory path\n"));
  EXPECT_FALSE(reader.Open(base::FilePath(folder.path().wstring()).Append(L"missing")));
  EXPECT_THAT(log.Take(), HasSubstr("] FindFirstFile: "));
}

}  // namespace
}  // namespace kerfmark
