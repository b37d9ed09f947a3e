#include "kerfmark/util/file/filesystem.h"

#include <windows.h>

#include <sys/stat.h>

#include "kerfmark/util/file/directory_reader.h"
#include "kerfmark/util/file/file_io.h"
#include "kerfmark/util/win/scoped_handle.h"
#include "mini_ostrivel/base/logging.h"

namespace kerfmark {
namespace {

constexpr int64_t kIntervalsPerSecond = 10'000'000;  // Of 100 ns.
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;

bool ReadAttributes(const base::FilePath& path, DWORD* attributes) {
  *attributes = GetFileAttributesW(path.value().c_str());
  if (*attributes != INVALID_FILE_ATTRIBUTES) return true;
  MO_PLOG(ERROR, logging::LastErrorCode()) << "GetFileAttributes " << path;
  return false;
}

bool LoggingRemoveDirectoryImpl(const base::FilePath& path) {
  if (RemoveDirectoryW(path.value().c_str())) return true;
  MO_PLOG(ERROR, logging::LastErrorCode()) << "RemoveDirectory " << path;
  return false;
}

}  // namespace

bool IsDirectory(const base::FilePath& path, bool allow_symlinks) {
  DWORD attributes;
  if (!ReadAttributes(path, &attributes)) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !allow_symlinks) return false;
  return attributes & FILE_ATTRIBUTE_DIRECTORY;
}

bool IsRegularFile(const base::FilePath& path) {
  DWORD attributes;
  if (!ReadAttributes(path, &attributes)) return false;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

uint64_t GetFileSize(const base::FilePath& path) {
  if (!IsRegularFile(path)) return 0;
  struct _stat64 status;
  if (_wstat64(path.value().c_str(), &status) == 0) return status.st_size;
  MO_PLOG(ERROR, logging::LastErrorCode()) << "stat " << path;
  return 0;
}

uint64_t GetDirectoryTreeSize(const base::FilePath& path) {
  if (!IsDirectory(path, /*allow_symlinks=*/false)) return 0;
  DirectoryReader reader;
  if (!reader.Open(path)) return 0;
  uint64_t size = 0;
  base::FilePath name;
  while (reader.NextFile(&name) == DirectoryReader::Result::kSuccess) {
    const base::FilePath child = path.Append(name);
    size += IsDirectory(child, /*allow_symlinks=*/false) ? GetDirectoryTreeSize(child)
                                                         : GetFileSize(child);
  }
  return size;
}

bool FileModificationTime(const base::FilePath& path, timespec* mtime) {
  DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT;
  if (IsDirectory(path, /*allow_symlinks=*/true)) flags |= FILE_FLAG_BACKUP_SEMANTICS;
  const ScopedFileHANDLE file(CreateFileW(path.value().c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, flags, nullptr));
  if (!file.is_valid()) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "CreateFile " << path;
    return false;
  }
  FILETIME written;
  if (!GetFileTime(file.get(), nullptr, nullptr, &written)) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "GetFileTime " << path;
    return false;
  }
  const int64_t intervals = static_cast<int64_t>(
      (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
  mtime->tv_sec = intervals / kIntervalsPerSecond - kSecondsFrom1601To1970;
  mtime->tv_nsec = static_cast<long>((intervals % kIntervalsPerSecond) * 100);
  return true;
}

bool LoggingRemoveFile(const base::FilePath& path) {
  const DWORD attributes = GetFileAttributesW(path.value().c_str());
  constexpr DWORD kDirectoryLink = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kDirectoryLink) == kDirectoryLink) {
    return LoggingRemoveDirectoryImpl(path);
  }
  if (DeleteFileW(path.value().c_str())) return true;
  MO_PLOG(ERROR, logging::LastErrorCode()) << "DeleteFile " << path;
  return false;
}

bool LoggingRemoveDirectory(const base::FilePath& path) {
  WIN32_FIND_DATAW find_data = {};
  {
    const ScopedSearchHANDLE search(FindFirstFileExW(
        path.value().c_str(), FindExInfoBasic, &find_data, FindExSearchNameMatch, nullptr, 0));
    if (!search.is_valid()) {
      MO_PLOG(ERROR, logging::LastErrorCode()) << "FindFirstFileEx " << path;
      find_data.dwFileAttributes = 0;
    }
  }
  if ((find_data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      find_data.dwReserved0 == IO_REPARSE_TAG_SYMLINK) {
    MO_LOG(ERROR) << "Not a directory " << path;
    return false;
  }
  return LoggingRemoveDirectoryImpl(path);
}

}  // namespace kerfmark
