#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace vek::base {

// The networking library's own log, apart from the recorder's. Entries go to the process-wide
// log entry writer (the standard error stream), one whole entry at a time. Thread-safe.
enum LogSeverity : int32_t {
  kSeverityINFO = 0,
  kSeverityWARNING = 1,
  kSeverityERROR = 2,
  kSeverityFATAL = 3,
  kSeverityDFATAL = 4,
};

// One entry: "[<file>:<line>] " and what is streamed into it. The entry is written when the logger
// is destroyed; a FATAL one then adds the stack and stops the process with a breakpoint trap.
class Logger {
 public:
  Logger(const char* file, int line, int32_t severity);
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;
  ~Logger();

  std::ostream& stream() { return stream_; }

 protected:
  // Writes the entry, and for FATAL the stack too.
  void Flush();

  const int32_t severity_;
  std::ostringstream stream_;
};

// An entry for a failed check: written as FATAL, with the stack, and then the process aborts.
class CheckFailureLogger : public Logger {
 public:
  CheckFailureLogger(const char* file, int line) : Logger(file, line, kSeverityFATAL) {}
  [[noreturn]] ~CheckFailureLogger();
};

// "<check> failed: expression='<expression>' ".
std::string CheckMessage(std::string_view check, std::string_view expression);

// Makes the process-wide writer if there is none yet. The static deleters need it first.
void EnsureLogEntryWriter();

template <typename T>
T CheckNotNull(const char* file, int line, std::string_view message, T&& value) {
  if (value == nullptr) {
    CheckFailureLogger(file, line).stream() << CheckMessage("CHECK_NOTNULL", message);
  }
  return std::forward<T>(value);
}

}  // namespace vek::base

#define VEK_LOG(severity) \
  ::vek::base::Logger(__FILE__, __LINE__, ::vek::base::kSeverity##severity).stream()

// Ends the process, with the entry, when `condition` is false.
#define VEK_CHECK(condition)                                     \
  if (condition) {                                               \
  } else                                                         \
    ::vek::base::CheckFailureLogger(__FILE__, __LINE__).stream() \
        << ::vek::base::CheckMessage("CHECK", #condition)

// Passes `value` through, or ends the process when it is null.
#define VEK_CHECK_NOTNULL(value, message) \
  ::vek::base::CheckNotNull(__FILE__, __LINE__, message, value)
