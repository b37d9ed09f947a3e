#pragma once

#include <cstddef>
#include <vector>

#include "kerfmark/util/file/file_io.h"
#include "kerfmark/util/file/file_seeker.h"
#include "kerfmark/util/win/scoped_handle.h"
#include "mini_ostrivel/base/file_path.h"

namespace kerfmark {

// One piece of a gathered write.
struct WritableIoVec {
  const void* iov_base;
  size_t iov_len;
};

// A sink of bytes. One thread at a time.
class FileWriterInterface : public virtual FileSeekerInterface {
 public:
  virtual ~FileWriterInterface() = default;

  // Writes all of `data`; false after a logged failure.
  virtual bool Write(const void* data, size_t size) = 0;

  // Writes the pieces in order, stopping at the first failure. An empty list is an error.
  virtual bool WriteIoVec(std::vector<WritableIoVec>* iovecs) = 0;
};

// Writes through a handle that someone else owns.
class WeakFileHandleFileWriter : public FileWriterInterface {
 public:
  explicit WeakFileHandleFileWriter(FileHandle file = INVALID_HANDLE_VALUE) : file_(file) {}
  WeakFileHandleFileWriter(const WeakFileHandleFileWriter&) = delete;
  WeakFileHandleFileWriter& operator=(const WeakFileHandleFileWriter&) = delete;
  ~WeakFileHandleFileWriter() override = default;

  bool Write(const void* data, size_t size) override;
  bool WriteIoVec(std::vector<WritableIoVec>* iovecs) override;
  FileOffset Seek(FileOffset offset, int whence) override;

  void set_file_handle(FileHandle file) { file_ = file; }

 private:
  FileHandle file_;
};

// Writes a file that it opens and owns; it may be closed and opened again.
class FileWriter : public FileWriterInterface {
 public:
  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter() override = default;

  // Logs a failure. Opening a writer that is open is a fatal error.
  bool Open(const base::FilePath& path, FileWriteMode mode, FilePermissions permissions);

  // Closing a writer that is not open is a fatal error.
  void Close();

  bool Write(const void* data, size_t size) override;
  bool WriteIoVec(std::vector<WritableIoVec>* iovecs) override;
  FileOffset Seek(FileOffset offset, int whence) override;

 private:
  ScopedFileHANDLE file_;
  WeakFileHandleFileWriter weak_writer_;
};

}  // namespace kerfmark
