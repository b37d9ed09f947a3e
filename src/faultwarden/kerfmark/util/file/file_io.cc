#include "kerfmark/util/file/file_io.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "kerfmark/util/win/scoped_handle.h"
#include "mini_ostrivel/base/logging.h"

namespace kerfmark {
namespace {

// The most that one system call moves: its count is 32 bits wide.
constexpr size_t kMaxTransfer = std::numeric_limits<DWORD>::max();

DWORD Disposition(FileWriteMode mode) {
  switch (mode) {
    case FileWriteMode::kReuseOnly:
      return OPEN_EXISTING;
    case FileWriteMode::kReuseOrCreate:
      return OPEN_ALWAYS;
    case FileWriteMode::kTruncateOrCreate:
      return CREATE_ALWAYS;
    case FileWriteMode::kCreateOrFail:
      return CREATE_NEW;
  }
  return 0;  // Which CreateFileW refuses.
}

FileHandle OpenFile(const base::FilePath& path, DWORD access, DWORD disposition, DWORD attributes,
                    bool can_log) {
  const HANDLE file = CreateFileW(path.value().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, disposition, attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE && can_log) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "CreateFile " << path;
  }
  return file;
}

// The largest range, from offset 0 (a zeroed overlapped structure): one lock covers the whole
// file however long it grows. Both lock calls take the same range.
constexpr DWORD kWholeFileLow = 0xFFFFFFFF;
constexpr DWORD kWholeFileHigh = 0xFFFFFFFF;

class FileIOReadExactly final : public internal::ReadExactlyInternal {
 public:
  explicit FileIOReadExactly(FileHandle file) : file_(file) {}

 private:
  FileOperationResult Read(void* buffer, size_t size, bool can_log) override {
    const FileOperationResult count = ReadFile(file_, buffer, size);
    if (count < 0) {
      if (can_log) MO_PLOG(ERROR, logging::LastErrorCode()) << "ReadFile";
      return -1;
    }
    return count;
  }

  FileHandle file_;
};

class FileIOWriteAll final : public internal::WriteAllInternal {
 public:
  explicit FileIOWriteAll(FileHandle file) : file_(file) {}

 private:
  FileOperationResult Write(const void* buffer, size_t size) override {
    return internal::NativeWriteFile(file_, buffer, size);
  }

  FileHandle file_;
};

}  // namespace

FileOperationResult ReadFile(FileHandle file, void* buffer, size_t size) {
  const auto request = static_cast<DWORD>(std::min(size, kMaxTransfer));
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(file, buffer, request, &count, nullptr)) {
      return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }
    if (count > 0) return count;
    if (GetFileType(file) != FILE_TYPE_PIPE) return 0;
  }
}

FileHandle LoggingOpenFileForRead(const base::FilePath& path) {
  return OpenFile(path, GENERIC_READ, OPEN_EXISTING, 0, /*can_log=*/true);
}

FileHandle LoggingOpenFileForWrite(const base::FilePath& path, FileWriteMode mode,
                                   FilePermissions /*permissions*/) {
  return OpenFile(path, GENERIC_WRITE, Disposition(mode), FILE_ATTRIBUTE_NORMAL, /*can_log=*/true);
}

FileHandle LoggingOpenFileForReadAndWrite(const base::FilePath& path, FileWriteMode mode,
                                          FilePermissions /*permissions*/) {
  return OpenFile(path, GENERIC_READ | GENERIC_WRITE, Disposition(mode), FILE_ATTRIBUTE_NORMAL,
                  /*can_log=*/true);
}

FileHandle OpenFileForReadAndWrite(const base::FilePath& path, FileWriteMode mode,
                                   FilePermissions /*permissions*/) {
  return OpenFile(path, GENERIC_READ | GENERIC_WRITE, Disposition(mode), FILE_ATTRIBUTE_NORMAL,
                  /*can_log=*/false);
}

FileLockingResult LoggingLockFile(FileHandle file, FileLocking locking,
                                  FileLockingBlocking blocking) {
  DWORD flags = 0;
  if (locking == FileLocking::kExclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
  if (blocking == FileLockingBlocking::kNonBlocking) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  OVERLAPPED from_start = {};
  if (LockFileEx(file, flags, 0, kWholeFileLow, kWholeFileHigh, &from_start)) {
    return FileLockingResult::kSuccess;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_LOCK_VIOLATION) return FileLockingResult::kWouldBlock;
  MO_PLOG(ERROR, error) << "LockFileEx";
  return FileLockingResult::kError;
}

bool LoggingUnlockFile(FileHandle file) {
  OVERLAPPED from_start = {};
  if (UnlockFileEx(file, 0, kWholeFileLow, kWholeFileHigh, &from_start)) return true;
  MO_PLOG(ERROR, logging::LastErrorCode()) << "UnlockFileEx";
  return false;
}

FileOffset LoggingSeekFile(FileHandle file, FileOffset offset, int whence) {
  DWORD method = FILE_BEGIN;
  if (whence == SEEK_CUR) method = FILE_CURRENT;
  if (whence == SEEK_END) method = FILE_END;
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(file, distance, &position, method)) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "SetFilePointerEx";
    return -1;
  }
  return position.QuadPart;
}

bool LoggingTruncateFile(FileHandle file) {
  if (LoggingSeekFile(file, 0, SEEK_SET) != 0) return false;
  if (SetEndOfFile(file)) return true;
  MO_PLOG(ERROR, logging::LastErrorCode()) << "SetEndOfFile";
  return false;
}

bool LoggingCloseFile(FileHandle file) { return LoggedCloseHandle(file); }

void CheckedCloseFile(FileHandle file) { LoggingCloseFile(file); }

bool LoggingWriteFile(FileHandle file, const void* data, size_t size) {
  FileIOWriteAll writer(file);
  if (writer.WriteAll(data, size)) return true;
  MO_PLOG(ERROR, logging::LastErrorCode()) << "WriteFile";
  return false;
}

bool ReadFileExactly(FileHandle file, void* data, size_t size) {
  FileIOReadExactly reader(file);
  return reader.ReadExactly(data, size, /*can_log=*/false);
}

bool LoggingReadFileExactly(FileHandle file, void* data, size_t size) {
  FileIOReadExactly reader(file);
  return reader.ReadExactly(data, size, /*can_log=*/true);
}

namespace internal {

FileOperationResult NativeWriteFile(FileHandle file, const void* buffer, size_t size) {
  DWORD written = 0;
  if (!::WriteFile(file, buffer, static_cast<DWORD>(std::min(size, kMaxTransfer)), &written,
                   nullptr)) {
    return -1;
  }
  return written;
}

bool ReadExactlyInternal::ReadExactly(void* buffer, size_t size, bool can_log) {
  auto* bytes = static_cast<char*>(buffer);
  size_t total = 0;
  while (total < size) {
    const FileOperationResult count = Read(bytes + total, size - total, can_log);
    if (count < 0) return false;
    if (count == 0) break;
    total += static_cast<size_t>(count);
  }
  if (total == size) return true;
  if (can_log) MO_LOG(ERROR) << "ReadExactly: expected " << size << ", observed " << total;
  return false;
}

bool WriteAllInternal::WriteAll(const void* buffer, size_t size) {
  const auto* bytes = static_cast<const char*>(buffer);
  while (size > 0) {
    const FileOperationResult count = Write(bytes, size);
    if (count <= 0) {
      if (count == 0) SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes += count;
    size -= static_cast<size_t>(count);
  }
  return true;
}

}  // namespace internal
}  // namespace kerfmark
