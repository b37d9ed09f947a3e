#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/base/thread_annotations.h"
#include "absl/log/log_entry.h"
#include "absl/log/log_sink.h"
#include "absl/synchronization/mutex.h"

namespace wireless_kelvane_zorv_zorvlog {

// Collects the lines logged from any thread, while it exists.
class CapturedLog : public absl::LogSink {
 public:
  struct Line {
    absl::LogSeverity severity;
    std::string text;

    bool operator==(const Line&) const = default;
    friend void PrintTo(const Line& line, std::ostream* out) { *out << line.text; }
  };

  CapturedLog();
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  ~CapturedLog() override;

  void Send(const absl::LogEntry& entry) override ABSL_LOCKS_EXCLUDED(mutex_);

  std::vector<Line> lines() ABSL_LOCKS_EXCLUDED(mutex_);
  // The whole text of every line, one after another.
  std::string text() ABSL_LOCKS_EXCLUDED(mutex_);

 private:
  absl::Mutex mutex_;
  std::vector<Line> lines_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace wireless_kelvane_zorv_zorvlog
