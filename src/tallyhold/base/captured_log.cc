/*
 * Collects log entries as owned copies under a mutex, so they outlive the log call and can be read
 * while other threads log. With everything_ set, the object stays registered as a sink from
 * construction to destruction.
 */
#include "base/captured_log.h"

#include <string>
#include <vector>

#include "absl/log/log_sink_registry.h"

namespace base {

CapturedLog::CapturedLog(bool everything) : everything_(everything) {
  if (everything_) absl::AddLogSink(this);
}

CapturedLog::~CapturedLog() {
  if (everything_) absl::RemoveLogSink(this);
}

void CapturedLog::Send(const absl::LogEntry& entry) {
  const absl::MutexLock lock(&mutex_);
  lines_.push_back({entry.log_severity(), std::string(entry.source_filename()), entry.source_line(),
                    entry.verbosity(), std::string(entry.text_message())});
}

std::vector<CapturedLog::Line> CapturedLog::lines() const {
  const absl::MutexLock lock(&mutex_);
  return lines_;
}

std::vector<std::string> CapturedLog::texts() const {
  std::vector<std::string> texts;
  // lines() takes the mutex itself, so it must not be held here.
  for (const Line& line : lines()) texts.push_back(line.text);
  return texts;
}

}  // namespace base
