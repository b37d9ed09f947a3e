#include "kerfmark/util/file/file_writer.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kerfmark/util/file/file_reader.h"
#include "mini_ostrivel/base/log_capture.h"
#include "support/temp_folder.h"

namespace kerfmark {
namespace {

using ::testing::HasSubstr;

TEST(FileWriterTest, WritesPiecesThatAReaderReadsBack) {
  const test_support::TempFolder folder;
  const base::FilePath path = base::FilePath(folder.path().wstring()).Append(L"file");
  FileWriter writer;
  ASSERT_TRUE(writer.Open(path, FileWriteMode::kCreateOrFail, FilePermissions::kOwnerOnly));
  std::vector<WritableIoVec> pieces = {{"ab", 2}, {"", 0}, {"cde", 3}};
  EXPECT_TRUE(writer.WriteIoVec(&pieces));
  EXPECT_EQ(writer.Seek(1, SEEK_SET), 1);
  EXPECT_TRUE(writer.Write("X", 1));
  writer.Close();
  ASSERT_FALSE(writer.Open(path, FileWriteMode::kCreateOrFail, FilePermissions::kOwnerOnly));

  FileReader reader;
  ASSERT_TRUE(reader.Open(path));
  char buffer[8];
  EXPECT_EQ(reader.Read(buffer, sizeof(buffer)), 5);
  EXPECT_EQ(std::string(buffer, 5), "aXcde");
  EXPECT_EQ(reader.Seek(-2, SEEK_END), 3);
  EXPECT_EQ(reader.Read(buffer, sizeof(buffer)), 2);
}

TEST(FileWriterTest, RefusesAnEmptyListOfPieces) {
  const test_support::TempFolder folder;
  FileWriter writer;
  ASSERT_TRUE(writer.Open(base::FilePath(folder.path().wstring()).Append(L"file"),
                          FileWriteMode::kTruncateOrCreate, FilePermissions::kOwnerOnly));
  std::vector<WritableIoVec> none;
  logging::LogCapture log;
  EXPECT_FALSE(writer.WriteIoVec(&none));
  EXPECT_THAT(log.Take(), HasSubstr("] WriteIoVec(): no iovecs\n"));
}

}  // namespace
}  // namespace kerfmark
