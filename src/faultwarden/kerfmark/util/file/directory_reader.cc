#include "kerfmark/util/file/directory_reader.h"

#include <string>

#include "mini_ostrivel/base/logging.h"

namespace kerfmark {

bool DirectoryReader::Open(const base::FilePath& path) {
  if (path.empty()) {
    MO_LOG(ERROR) << "Empty directory path";
    return false;
  }
  const base::FilePath pattern = path.Append(L"*");
  handle_.reset(FindFirstFileExW(pattern.value().c_str(), FindExInfoBasic, &find_data_,
                                 FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!handle_.is_valid()) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "FindFirstFile";
    return false;
  }
  first_entry_pending_ = true;
  return true;
}

DirectoryReader::Result DirectoryReader::NextFile(base::FilePath* filename) {
  for (;;) {
    if (first_entry_pending_) {
      first_entry_pending_ = false;
    } else if (!FindNextFileW(handle_.get(), &find_data_)) {
      const DWORD error = GetLastError();
      if (error == ERROR_NO_MORE_FILES) return Result::kNoMoreFiles;
      MO_PLOG(ERROR, error) << "FindNextFile";
      return Result::kError;
    }
    const std::wstring name(find_data_.cFileName);
    if (name == L"." || name == L"..") continue;
    *filename = base::FilePath(name);
    return Result::kSuccess;
  }
}

}  // namespace kerfmark
