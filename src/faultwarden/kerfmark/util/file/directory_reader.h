#pragma once

#include <windows.h>

#include "kerfmark/util/win/scoped_handle.h"
#include "mini_ostrivel/base/file_path.h"

namespace kerfmark {

// Lists the names in one directory, in the order in which the file system yields them, without
// "." and "..". Construct, Open, NextFile until it answers kNoMoreFiles or kError. One thread at a
// time.
class DirectoryReader {
 public:
  enum class Result {
    kError = -1,
    kSuccess = 0,
    kNoMoreFiles = 1,
  };

  DirectoryReader() = default;
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  // Starts a listing, ending one already under way even when this one fails. Logs a failure.
  bool Open(const base::FilePath& path);

  // The next name alone, not joined with the directory. Logs a failure.
  Result NextFile(base::FilePath* filename);

 private:
  WIN32_FIND_DATAW find_data_ = {};
  ScopedSearchHANDLE handle_;
  bool first_entry_pending_ = false;
};

}  // namespace kerfmark
