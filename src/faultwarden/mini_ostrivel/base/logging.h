#pragma once

#include <cstdint>
#include <sstream>
#include <string>

// The one logging facility of faultwarden. A statement builds a message, the caller streams the
// text into it, and the finished line is written when the statement ends, to every destination
// that the process-wide mask selects. There is no filtering by severity. Any thread may log; no
// lock is taken.
//
//   MO_LOG(ERROR) << "CreateFile " << path;
//   MO_PLOG(ERROR, error) << "CreateFile " << path;  // Appends the system's text for `error`.
//   MO_CHECK(handle != nullptr);                      // FATAL when false: ends the process.
//   MO_CHECK_EQ(size, kExpected);

namespace logging {

// 0 to 4 are named; a negative value is a verbose level, printed as "VERBOSE" and the level.
using LogSeverity = int32_t;
inline constexpr LogSeverity LOG_INFO = 0;
inline constexpr LogSeverity LOG_WARNING = 1;
inline constexpr LogSeverity LOG_ERROR = 2;
inline constexpr LogSeverity LOG_ERROR_REPORT = 3;
inline constexpr LogSeverity LOG_FATAL = 4;

// Bits of the destination mask. Other bits select nothing.
inline constexpr uint32_t LOG_TO_SYSTEM_DEBUG_LOG = 2;  // OutputDebugStringW
inline constexpr uint32_t LOG_TO_STDERR = 4;            // the C runtime's standard error stream

struct LoggingSettings {
  uint32_t logging_dest;
};

// Selects the destinations; answers true. The mask is 1 at load, so that nothing is written until
// the host's crash reporting starts. Any thread; set it before the lines that matter.
bool SetLogDestination(const LoggingSettings& settings);

// One line: "[pid:tid:yyyymmdd,hhmmss.mmm:SEVERITY file:line] " and the text streamed into it.
// Written when the object is destroyed; a FATAL one then ends the process with a breakpoint trap.
class LogMessage {
 public:
  LogMessage(const char* function, const char* file, int line, LogSeverity severity);

  // A failed check: FATAL, with the text "Check failed: " + *result + ". ". Takes `result`.
  LogMessage(const char* function, const char* file, int line, std::string* result);

  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  virtual ~LogMessage();

  std::ostream& stream() { return stream_; }

 protected:
  // Writes the line to the selected destinations, once, and ends the process when it is FATAL.
  void Emit();

 private:
  void WritePrefix();

  std::ostringstream stream_;
  const char* file_;
  int line_;
  LogSeverity severity_;
  bool emitted_ = false;
};

// A LogMessage that ends with ": " and the system's text for a Windows error code.
class Win32ErrorLogMessage : public LogMessage {
 public:
  Win32ErrorLogMessage(const char* function, const char* file, int line, LogSeverity severity,
                       unsigned long error);
  ~Win32ErrorLogMessage() override;

 private:
  unsigned long error_;
};

// The calling thread's last Windows error. Take it right after the failed call, before building
// the message, whose own work may change it.
unsigned long LastErrorCode();

// "The system cannot find the file specified. (2)"; for a code without text,
// "Error <lookup's error> while retrieving error <code>".
std::string FormatSystemError(unsigned long error);

// "<expression> (<a> vs. <b>)", for a failed comparison check. The caller owns the result.
template <typename A, typename B>
std::string* FormatCheckOpFailure(const A& a, const B& b, const char* expression) {
  std::ostringstream text;
  text << expression << " (" << a << " vs. " << b << ")";
  return new std::string(text.str());
}

// Turns a stream expression into void, so that the check macros can be a conditional expression.
struct LogMessageVoidify {
  void operator&(std::ostream&) {}
};

}  // namespace logging

#define MO_LOG(severity) \
  ::logging::LogMessage(__func__, __FILE__, __LINE__, ::logging::LOG_##severity).stream()

#define MO_PLOG(severity, error)                                                           \
  ::logging::Win32ErrorLogMessage(__func__, __FILE__, __LINE__, ::logging::LOG_##severity, \
                                  (error))                                                 \
      .stream()

// The stream of a failed check must take what follows the macro, so its replacement cannot be
// enclosed in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define MO_CHECK(condition)                                                                  \
  (condition)                                                                                \
      ? (void)0                                                                              \
      : ::logging::LogMessageVoidify() &                                                     \
            ::logging::LogMessage(__func__, __FILE__, __LINE__, new std::string(#condition)) \
                .stream()

#define MO_CHECK_OP(op, a, b)                                                                   \
  ((a)op(b))                                                                                    \
      ? (void)0                                                                                 \
      : ::logging::LogMessageVoidify() &                                                        \
            ::logging::LogMessage(__func__, __FILE__, __LINE__,                                 \
                                  ::logging::FormatCheckOpFailure((a), (b), #a " " #op " " #b)) \
                .stream()

// NOLINTEND(bugprone-macro-parentheses)

#define MO_CHECK_EQ(a, b) MO_CHECK_OP(==, a, b)
#define MO_CHECK_NE(a, b) MO_CHECK_OP(!=, a, b)
#define MO_CHECK_LE(a, b) MO_CHECK_OP(<=, a, b)
#define MO_CHECK_LT(a, b) MO_CHECK_OP(<, a, b)
#define MO_CHECK_GE(a, b) MO_CHECK_OP(>=, a, b)
#define MO_CHECK_GT(a, b) MO_CHECK_OP(>, a, b)
