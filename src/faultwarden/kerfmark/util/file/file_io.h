#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "mini_ostrivel/base/file_path.h"

// A thin layer over the Windows file API. Operations whose names begin with "Logging" write one
// ERROR line (with the system error where a system call failed) and report the failure; the others
// are silent. Nothing keeps state or retries. Any thread may call; only the handles are shared.

namespace kerfmark {

using FileHandle = HANDLE;            // INVALID_HANDLE_VALUE is the invalid one; null is not.
using FileOperationResult = int64_t;  // Bytes moved; 0 at the end of the data; -1 on failure.
using FileOffset = int64_t;

// How an open for writing treats an existing file.
enum class FileWriteMode {
  kReuseOnly = 0,         // The file must exist.
  kReuseOrCreate = 1,     // Used as it is, or created.
  kTruncateOrCreate = 2,  // Emptied, or created.
  kCreateOrFail = 3,      // The file must not exist.
};

// Permissions of a new file, which this platform ignores.
enum class FilePermissions {
  kOwnerOnly,
  kWorldReadable,
};

enum class FileLocking { kShared = 0, kExclusive = 1 };
enum class FileLockingBlocking { kBlocking = 0, kNonBlocking = 1 };
enum class FileLockingResult { kSuccess = 0, kWouldBlock = 1, kError = 2 };

// One read of at most 4,294,967,295 bytes. 0 at the end of a file, and when the writer of a pipe
// has closed it; a zero-length pipe message is skipped.
FileOperationResult ReadFile(FileHandle file, void* buffer, size_t size);

// The opens share reading and writing with other openers. On failure they answer
// INVALID_HANDLE_VALUE, the Logging ones after "CreateFile <path>".
FileHandle LoggingOpenFileForRead(const base::FilePath& path);
FileHandle LoggingOpenFileForWrite(const base::FilePath& path, FileWriteMode mode,
                                   FilePermissions permissions);
FileHandle LoggingOpenFileForReadAndWrite(const base::FilePath& path, FileWriteMode mode,
                                          FilePermissions permissions);
FileHandle OpenFileForReadAndWrite(const base::FilePath& path, FileWriteMode mode,
                                   FilePermissions permissions);

// Locks the whole file, however long it grows. A lock that another holder keeps from being granted
// at once answers kWouldBlock, unlogged, with kNonBlocking; kBlocking waits for it.
FileLockingResult LoggingLockFile(FileHandle file, FileLocking locking,
                                  FileLockingBlocking blocking);
bool LoggingUnlockFile(FileHandle file);

// `whence` is SEEK_SET, SEEK_CUR or SEEK_END; any other value counts as SEEK_SET. Answers the new
// position, or -1.
FileOffset LoggingSeekFile(FileHandle file, FileOffset offset, int whence);

// Empties the file, wherever its position was.
bool LoggingTruncateFile(FileHandle file);

bool LoggingCloseFile(FileHandle file);

// Closes `file`, which counts as closed even when that failed (and was logged).
void CheckedCloseFile(FileHandle file);

// Writes all of `data`. A size of 0 writes nothing and answers true.
bool LoggingWriteFile(FileHandle file, const void* data, size_t size);

// True when exactly `size` bytes were read. The Logging one logs a failed read, and a short one as
// "ReadExactly: expected <size>, observed <count>".
bool ReadFileExactly(FileHandle file, void* data, size_t size);
bool LoggingReadFileExactly(FileHandle file, void* data, size_t size);

namespace internal {

// One write of at most 4,294,967,295 bytes, which may move fewer; -1 on failure. Logs nothing.
FileOperationResult NativeWriteFile(FileHandle file, const void* buffer, size_t size);

// Reads until `size` bytes have come, the data ends, or a read fails.
class ReadExactlyInternal {
 public:
  bool ReadExactly(void* buffer, size_t size, bool can_log);

 protected:
  ~ReadExactlyInternal() = default;

 private:
  virtual FileOperationResult Read(void* buffer, size_t size, bool can_log) = 0;
};

// Writes until every byte is out or a write fails. A write that moves no byte counts as failed,
// since repeating it might never end.
class WriteAllInternal {
 public:
  bool WriteAll(const void* buffer, size_t size);

 protected:
  ~WriteAllInternal() = default;

 private:
  virtual FileOperationResult Write(const void* buffer, size_t size) = 0;
};

}  // namespace internal
}  // namespace kerfmark
