#include "kerfmark/util/file/file_io.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kerfmark/util/win/scoped_handle.h"
#include "mini_ostrivel/base/log_capture.h"
#include "support/temp_folder.h"

namespace kerfmark {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

class FileIoTest : public testing::Test {
 protected:
  base::FilePath Path(const wchar_t* name) const {
    return base::FilePath(folder_.path().wstring()).Append(name);
  }

  // A new file holding `content`, open for reading and writing.
  ScopedFileHANDLE FileWith(const std::string& content) {
    ScopedFileHANDLE file(LoggingOpenFileForReadAndWrite(
        Path(L"file"), FileWriteMode::kTruncateOrCreate, FilePermissions::kOwnerOnly));
    EXPECT_TRUE(file.is_valid());
    EXPECT_TRUE(LoggingWriteFile(file.get(), content.data(), content.size()));
    EXPECT_EQ(LoggingSeekFile(file.get(), 0, SEEK_SET), 0);
    return file;
  }

  test_support::TempFolder folder_;
};

TEST_F(FileIoTest, ReadsToTheEndOfAFileAndThenAnswersZero) {
  ScopedFileHANDLE file = FileWith("hello");
  char buffer[16];
  EXPECT_EQ(ReadFile(file.get(), buffer, sizeof(buffer)), 5);
  EXPECT_EQ(ReadFile(file.get(), buffer, sizeof(buffer)), 0);
}

TEST_F(FileIoTest, SkipsEmptyPipeMessagesAndEndsWhenTheWriterCloses) {
  HANDLE read_end, write_end;
  const std::wstring name = L"\\\\.\\pipe\\file_io_test_" + std::to_wstring(GetCurrentProcessId());
  read_end = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                              PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096,
                              0, nullptr);
  ASSERT_NE(read_end, INVALID_HANDLE_VALUE);
  write_end = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(write_end, INVALID_HANDLE_VALUE);
  const ScopedFileHANDLE reader(read_end);
  ScopedFileHANDLE writer(write_end);

  DWORD written;
  ASSERT_TRUE(WriteFile(writer.get(), "", 0, &written, nullptr));
  ASSERT_TRUE(WriteFile(writer.get(), "abc", 3, &written, nullptr));
  char buffer[16];
  EXPECT_EQ(ReadFile(reader.get(), buffer, sizeof(buffer)), 3);
  writer.reset();
  EXPECT_EQ(ReadFile(reader.get(), buffer, sizeof(buffer)), 0);
}

TEST_F(FileIoTest, ReadsExactlyOrReportsTheShortfall) {
  ScopedFileHANDLE file = FileWith("0123456789");
  char buffer[16];
  logging::LogCapture log;
  EXPECT_FALSE(ReadFileExactly(file.get(), buffer, 16));
  EXPECT_EQ(log.Take(), "");

  ASSERT_EQ(LoggingSeekFile(file.get(), 0, SEEK_SET), 0);
  EXPECT_FALSE(LoggingReadFileExactly(file.get(), buffer, 16));
  EXPECT_THAT(log.Take(), EndsWith("] ReadExactly: expected 16, observed 10\n"));

  ASSERT_EQ(LoggingSeekFile(file.get(), 0, SEEK_SET), 0);
  EXPECT_TRUE(LoggingReadFileExactly(file.get(), buffer, 10));
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(log.Take(), "");
}

TEST_F(FileIoTest, WritesNothingForAnEmptyBuffer) {
  ScopedFileHANDLE file = FileWith("");
  EXPECT_TRUE(LoggingWriteFile(file.get(), nullptr, 0));
  EXPECT_EQ(LoggingSeekFile(file.get(), 0, SEEK_END), 0);
}

TEST_F(FileIoTest, ReportsAFailedWrite) {
  const ScopedFileHANDLE file(LoggingOpenFileForRead((FileWith("x"), Path(L"file"))));
  logging::LogCapture log;
  EXPECT_FALSE(LoggingWriteFile(file.get(), "y", 1));
  EXPECT_THAT(log.Take(), HasSubstr("] WriteFile: "));
}

TEST_F(FileIoTest, SeeksFromTheStartForAnUnknownWhence) {
  ScopedFileHANDLE file = FileWith("0123456789");
  EXPECT_EQ(LoggingSeekFile(file.get(), 4, SEEK_SET), 4);
  EXPECT_EQ(LoggingSeekFile(file.get(), 2, SEEK_CUR), 6);
  EXPECT_EQ(LoggingSeekFile(file.get(), -1, SEEK_END), 9);
  EXPECT_EQ(LoggingSeekFile(file.get(), 3, 7), 3);
  logging::LogCapture log;
  EXPECT_EQ(LoggingSeekFile(file.get(), -20, SEEK_SET), -1);
  EXPECT_THAT(log.Take(), HasSubstr("] SetFilePointerEx: "));
}

TEST_F(FileIoTest, TruncatesToEmptyWhereverThePositionWas) {
  ScopedFileHANDLE file = FileWith("0123456789");
  ASSERT_EQ(LoggingSeekFile(file.get(), 7, SEEK_SET), 7);
  EXPECT_TRUE(LoggingTruncateFile(file.get()));
  EXPECT_EQ(LoggingSeekFile(file.get(), 0, SEEK_END), 0);
}

TEST_F(FileIoTest, OpensByTheCreationRuleOfTheMode) {
  const base::FilePath path = Path(L"new");
  logging::LogCapture log;
  EXPECT_EQ(OpenFileForReadAndWrite(path, FileWriteMode::kReuseOnly, FilePermissions::kOwnerOnly),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(log.Take(), "");
  EXPECT_EQ(LoggingOpenFileForRead(path), INVALID_HANDLE_VALUE);
  EXPECT_THAT(log.Take(), HasSubstr("] CreateFile " + folder_.path().string() + "\\new: "));

  EXPECT_TRUE(ScopedFileHANDLE(LoggingOpenFileForWrite(path, FileWriteMode::kCreateOrFail,
                                                       FilePermissions::kOwnerOnly))
                  .is_valid());
  EXPECT_FALSE(ScopedFileHANDLE(LoggingOpenFileForWrite(path, FileWriteMode::kCreateOrFail,
                                                        FilePermissions::kOwnerOnly))
                   .is_valid());
  EXPECT_TRUE(ScopedFileHANDLE(LoggingOpenFileForWrite(path, FileWriteMode::kReuseOrCreate,
                                                       FilePermissions::kOwnerOnly))
                  .is_valid());
  EXPECT_FALSE(ScopedFileHANDLE(LoggingOpenFileForWrite(path, static_cast<FileWriteMode>(9),
                                                        FilePermissions::kOwnerOnly))
                   .is_valid());
}

TEST_F(FileIoTest, ReportsALockThatAnotherHandleHolds) {
  const ScopedFileHANDLE holder = FileWith("x");
  const ScopedFileHANDLE other(LoggingOpenFileForRead(Path(L"file")));
  ASSERT_EQ(LoggingLockFile(holder.get(), FileLocking::kExclusive, FileLockingBlocking::kBlocking),
            FileLockingResult::kSuccess);
  logging::LogCapture log;
  EXPECT_EQ(LoggingLockFile(other.get(), FileLocking::kShared, FileLockingBlocking::kNonBlocking),
            FileLockingResult::kWouldBlock);
  EXPECT_EQ(log.Take(), "");

  EXPECT_TRUE(LoggingUnlockFile(holder.get()));
  EXPECT_EQ(LoggingLockFile(other.get(), FileLocking::kShared, FileLockingBlocking::kNonBlocking),
            FileLockingResult::kSuccess);
  EXPECT_EQ(LoggingLockFile(holder.get(), FileLocking::kShared, FileLockingBlocking::kNonBlocking),
            FileLockingResult::kSuccess);
  EXPECT_TRUE(LoggingUnlockFile(other.get()));
  EXPECT_FALSE(LoggingUnlockFile(other.get()));
  EXPECT_THAT(log.Take(), HasSubstr("] UnlockFileEx: "));
}

// Writes that report success without moving a byte.
class StuckWriter final : public internal::WriteAllInternal {
  FileOperationResult Write(const void*, size_t) override { return 0; }
};

TEST(WriteAllTest, FailsWhenAWriteMovesNothing) {
  StuckWriter writer;
  EXPECT_FALSE(writer.WriteAll("x", 1));
  EXPECT_TRUE(writer.WriteAll("", 0));
}

}  // namespace
}  // namespace kerfmark
