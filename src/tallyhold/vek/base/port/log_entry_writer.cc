#include "vek/base/port/log_entry_writer.h"

#include <cstdio>

#include "absl/strings/str_cat.h"

namespace vek::port {
namespace {

constexpr std::string_view kSeverityNames[] = {"INFO", "WARNING", "ERROR", "FATAL", "DFATAL"};

class CerrLogEntryWriter final : public LogEntryWriter {
 public:
  void Write(int32_t severity, const std::string& message) override {
    // One call, so that the line reaches the stream whole.
    const std::string line = absl::StrCat(SeverityName(severity), " ", message, "\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
};

}  // namespace

std::string_view SeverityName(int32_t severity) {
  if (severity < 0 || severity >= static_cast<int32_t>(std::size(kSeverityNames))) {
    return "<Unknown severity>";
  }
  return kSeverityNames[severity];
}

std::unique_ptr<LogEntryWriter> CreateDefaultLogEntryWriter() {
  return std::make_unique<CerrLogEntryWriter>();
}

}  // namespace vek::port
