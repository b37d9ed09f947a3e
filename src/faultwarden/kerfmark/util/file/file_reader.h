#pragma once

#include "kerfmark/util/file/file_io.h"
#include "kerfmark/util/file/file_seeker.h"
#include "kerfmark/util/win/scoped_handle.h"
#include "mini_ostrivel/base/file_path.h"

namespace kerfmark {

// A source of bytes. One thread at a time.
class FileReaderInterface : public virtual FileSeekerInterface {
 public:
  virtual ~FileReaderInterface() = default;

  // As ReadFile, with a failure logged.
  virtual FileOperationResult Read(void* data, size_t size) = 0;
};

// Reads through a handle that someone else owns.
class WeakFileHandleFileReader : public FileReaderInterface {
 public:
  explicit WeakFileHandleFileReader(FileHandle file = INVALID_HANDLE_VALUE) : file_(file) {}
  WeakFileHandleFileReader(const WeakFileHandleFileReader&) = delete;
  WeakFileHandleFileReader& operator=(const WeakFileHandleFileReader&) = delete;
  ~WeakFileHandleFileReader() override = default;

  FileOperationResult Read(void* data, size_t size) override;
  FileOffset Seek(FileOffset offset, int whence) override;

  void set_file_handle(FileHandle file) { file_ = file; }

 private:
  FileHandle file_;
};

// Reads a file that it opens and owns.
class FileReader : public FileReaderInterface {
 public:
  FileReader() = default;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader() override = default;

  // Opens an existing file; logs a failure. Opening a reader that is open is a fatal error.
  bool Open(const base::FilePath& path);

  FileOperationResult Read(void* data, size_t size) override;
  FileOffset Seek(FileOffset offset, int whence) override;

 private:
  ScopedFileHANDLE file_;
  WeakFileHandleFileReader weak_reader_;
};

}  // namespace kerfmark
