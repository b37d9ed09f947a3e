#include "kerfmark/util/file/filesystem.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_ostrivel/base/log_capture.h"
#include "support/temp_folder.h"

namespace kerfmark {
namespace {

using ::testing::HasSubstr;

class FilesystemTest : public testing::Test {
 protected:
  base::FilePath Path(const std::wstring& name) const {
    return base::FilePath(folder_.path().wstring()).Append(name);
  }

  void WriteFile(const std::wstring& name, size_t size) const {
    std::ofstream(folder_.path() / name, std::ios::binary) << std::string(size, 'x');
  }

  void MakeFolder(const std::wstring& name) const {
    std::filesystem::create_directories(folder_.path() / name);
  }

  test_support::TempFolder folder_;
};

TEST_F(FilesystemTest, TellsFilesFromDirectories) {
  WriteFile(L"file", 3);
  MakeFolder(L"folder");
  logging::LogCapture log;
  EXPECT_TRUE(IsRegularFile(Path(L"file")));
  EXPECT_FALSE(IsDirectory(Path(L"file"), false));
  EXPECT_TRUE(IsDirectory(Path(L"folder"), false));
  EXPECT_FALSE(IsRegularFile(Path(L"folder")));
  EXPECT_EQ(log.Take(), "");

  EXPECT_FALSE(IsRegularFile(Path(L"missing")));
  EXPECT_THAT(log.Take(),
              HasSubstr("] GetFileAttributes " + folder_.path().string() + "\\missing: "));
  EXPECT_FALSE(IsDirectory(Path(L"missing"), true));
  EXPECT_EQ(GetFileSize(Path(L"missing")), 0u);
}

TEST_F(FilesystemTest, AddsUpTheFilesOfATree) {
  WriteFile(L"a", 10);
  WriteFile(L"b", 20);
  MakeFolder(L"sub");
  WriteFile(L"sub\\c", 5);
  EXPECT_EQ(GetFileSize(Path(L"b")), 20u);
  EXPECT_EQ(GetFileSize(Path(L"sub")), 0u);
  EXPECT_EQ(GetDirectoryTreeSize(base::FilePath(folder_.path().wstring())), 35u);
  EXPECT_EQ(GetDirectoryTreeSize(Path(L"a")), 0u);

  logging::LogCapture log;
  EXPECT_EQ(GetDirectoryTreeSize(Path(L"missing")), 0u);
  EXPECT_THAT(log.Take(), HasSubstr("] GetFileAttributes "));
}

TEST_F(FilesystemTest, ReadsTheLastWriteTimeInSecondsAndNanoseconds) {
  WriteFile(L"file", 1);
  {
    const HANDLE file = CreateFileW(Path(L"file").value().c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // 1970-01-01T00:00:01.5 UTC, in 100-ns intervals since 1601.
    const uint64_t intervals = (11'644'473'600ull + 1) * 10'000'000 + 5'000'000;
    const FILETIME time = {static_cast<DWORD>(intervals), static_cast<DWORD>(intervals >> 32)};
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
  }
  timespec mtime = {};
  ASSERT_TRUE(FileModificationTime(Path(L"file"), &mtime));
  EXPECT_EQ(mtime.tv_sec, 1);
  EXPECT_EQ(mtime.tv_nsec, 500'000'000);

  MakeFolder(L"folder");
  EXPECT_TRUE(FileModificationTime(Path(L"folder"), &mtime));
  logging::LogCapture log;
  EXPECT_FALSE(FileModificationTime(Path(L"missing"), &mtime));
  EXPECT_THAT(log.Take(), HasSubstr("] CreateFile "));
}

TEST_F(FilesystemTest, RemovesFilesAndOnlyEmptyDirectories) {
  WriteFile(L"file", 1);
  MakeFolder(L"empty");
  MakeFolder(L"full");
  WriteFile(L"full\\file", 1);
  EXPECT_TRUE(LoggingRemoveFile(Path(L"file")));
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "file"));
  EXPECT_TRUE(LoggingRemoveDirectory(Path(L"empty")));
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "empty"));

  logging::LogCapture log;
  EXPECT_FALSE(LoggingRemoveDirectory(Path(L"full")));
  EXPECT_THAT(log.Take(), HasSubstr("] RemoveDirectory " + folder_.path().string() + "\\full: "));
  EXPECT_FALSE(LoggingRemoveFile(Path(L"file")));
  EXPECT_THAT(log.Take(), HasSubstr("] DeleteFile "));
  EXPECT_TRUE(std::filesystem::exists(folder_.path() / "full" / "file"));
}

}  // namespace
}  // namespace kerfmark
