#pragma once

#include <string>

namespace logging {

// For tests: while it lives, log lines go to the standard error stream, which it captures. Not
// thread-safe; one at a time.
class LogCapture {
 public:
  LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture();

  // What was logged since construction or the last call.
  std::string Take();

 private:
  std::string Stop();
};

}  // namespace logging
