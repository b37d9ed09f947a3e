#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vek::port {

// Where the networking library's log entries end up. The logger serializes its calls.
class LogEntryWriter {
 public:
  virtual ~LogEntryWriter() = default;
  virtual void Write(int32_t severity, const std::string& message) = 0;
};

// "INFO", "WARNING", "ERROR", "FATAL" or "DFATAL" for 0 to 4; "<Unknown severity>" for any other.
std::string_view SeverityName(int32_t severity);

// A writer that puts each entry on the standard error stream as one line: the severity's name, a
// blank and the message.
std::unique_ptr<LogEntryWriter> CreateDefaultLogEntryWriter();

}  // namespace vek::port
