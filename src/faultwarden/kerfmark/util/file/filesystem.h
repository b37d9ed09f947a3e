#pragma once

#include <cstdint>
#include <ctime>

#include "mini_ostrivel/base/file_path.h"

// Questions about paths, and removals. A failed system call is logged at ERROR with the system
// error and reported to the caller. Any thread.

namespace kerfmark {

// A link to a directory, or any other reparse point, counts only when `allow_symlinks` is true.
bool IsDirectory(const base::FilePath& path, bool allow_symlinks);

// Neither a directory nor a reparse point.
bool IsRegularFile(const base::FilePath& path);

// The size of a regular file, else 0.
uint64_t GetFileSize(const base::FilePath& path);

// The sizes of all regular files below `path`, which links do not lead out of; 0 when `path` is
// no directory.
uint64_t GetDirectoryTreeSize(const base::FilePath& path);

// The time of the last write of the file or directory itself (not of a link's target).
bool FileModificationTime(const base::FilePath& path, timespec* mtime);

// Removes a file, or a link to a directory.
bool LoggingRemoveFile(const base::FilePath& path);

// Removes an empty directory; refuses a symbolic link.
bool LoggingRemoveDirectory(const base::FilePath& path);

}  // namespace kerfmark
