#include "kerfmark/util/file/file_writer.h"

#include "mini_ostrivel/base/logging.h"

namespace kerfmark {
namespace {

bool WriteEach(FileWriterInterface& writer, const std::vector<WritableIoVec>& iovecs) {
  if (iovecs.empty()) {
    MO_LOG(ERROR) << "WriteIoVec(): no iovecs";
    return false;
  }
  for (const WritableIoVec& piece : iovecs) {
    if (!writer.Write(piece.iov_base, piece.iov_len)) return false;
  }
  return true;
}

}  // namespace

bool WeakFileHandleFileWriter::Write(const void* data, size_t size) {
  return LoggingWriteFile(file_, data, size);
}

bool WeakFileHandleFileWriter::WriteIoVec(std::vector<WritableIoVec>* iovecs) {
  return WriteEach(*this, *iovecs);
}

FileOffset WeakFileHandleFileWriter::Seek(FileOffset offset, int whence) {
  return LoggingSeekFile(file_, offset, whence);
}

bool FileWriter::Open(const base::FilePath& path, FileWriteMode mode, FilePermissions permissions) {
  MO_CHECK(!file_.is_valid());
  file_.reset(LoggingOpenFileForWrite(path, mode, permissions));
  if (!file_.is_valid()) return false;
  weak_writer_.set_file_handle(file_.get());
  return true;
}

void FileWriter::Close() {
  MO_CHECK(file_.is_valid());
  weak_writer_.set_file_handle(INVALID_HANDLE_VALUE);
  CheckedCloseFile(file_.release());
}

bool FileWriter::Write(const void* data, size_t size) { return weak_writer_.Write(data, size); }

bool FileWriter::WriteIoVec(std::vector<WritableIoVec>* iovecs) {
  return WriteEach(*this, *iovecs);
}

FileOffset FileWriter::Seek(FileOffset offset, int whence) {
  return weak_writer_.Seek(offset, whence);
}

}  // namespace kerfmark
