#include "kerfmark/util/file/file_reader.h"

#include <cstdint>
#include <limits>

#include "mini_ostrivel/base/logging.h"

namespace kerfmark {

FileOperationResult WeakFileHandleFileReader::Read(void* data, size_t size) {
  MO_CHECK_LE(size, static_cast<size_t>(std::numeric_limits<FileOperationResult>::max()));
  const FileOperationResult count = ReadFile(file_, data, size);
  if (count < 0) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "ReadFile";
    return -1;
  }
  return count;
}

FileOffset WeakFileHandleFileReader::Seek(FileOffset offset, int whence) {
  return LoggingSeekFile(file_, offset, whence);
}

bool FileReader::Open(const base::FilePath& path) {
  MO_CHECK(!file_.is_valid());
  file_.reset(LoggingOpenFileForRead(path));
  if (!file_.is_valid()) return false;
  weak_reader_.set_file_handle(file_.get());
  return true;
}

FileOperationResult FileReader::Read(void* data, size_t size) {
  return weak_reader_.Read(data, size);
}

FileOffset FileReader::Seek(FileOffset offset, int whence) {
  return weak_reader_.Seek(offset, whence);
}

}  // namespace kerfmark
