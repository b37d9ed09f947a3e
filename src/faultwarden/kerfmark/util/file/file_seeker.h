#pragma once

#include "kerfmark/util/file/file_io.h"

namespace kerfmark {

// Something with a position that can be moved.
class FileSeekerInterface {
 public:
  // As LoggingSeekFile: the new position, or -1 after a logged failure.
  virtual FileOffset Seek(FileOffset offset, int whence) = 0;

 protected:
  ~FileSeekerInterface() = default;
};

}  // namespace kerfmark
