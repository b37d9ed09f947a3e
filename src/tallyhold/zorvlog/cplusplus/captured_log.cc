/*
 * Registers a log sink for as long as the object lives and gathers what the logging library sends
 * it. One mutex stands between the logging threads and the readers, who get copies.
 */
#include "zorvlog/cplusplus/captured_log.h"

#include <string>
#include <vector>

#include "absl/log/log_entry.h"
#include "absl/log/log_sink_registry.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"

namespace wireless_kelvane_zorv_zorvlog {

CapturedLog::CapturedLog() { absl::AddLogSink(this); }

// Unregistering happens in the body, while the mutex and the lines that Send uses still exist.
CapturedLog::~CapturedLog() { absl::RemoveLogSink(this); }

void CapturedLog::Send(const absl::LogEntry& entry) {
  const absl::MutexLock lock(&mutex_);
  lines_.push_back({entry.log_severity(), std::string(entry.text_message())});
}

std::vector<CapturedLog::Line> CapturedLog::lines() {
  const absl::MutexLock lock(&mutex_);
  return lines_;
}

std::string CapturedLog::text() {
  const absl::MutexLock lock(&mutex_);
  std::string text;
  for (const Line& line : lines_) absl::StrAppend(&text, line.text, "\n");
  return text;
}

}  // namespace wireless_kelvane_zorv_zorvlog
