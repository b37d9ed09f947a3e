#pragma once

#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/base/thread_annotations.h"
#include "absl/log/log_entry.h"
#include "absl/log/log_sink.h"
#include "absl/synchronization/mutex.h"

namespace base {

// For tests: gathers the lines logged while it lives, from any thread, as the log library's sinks
// see them. Can also be handed to code that logs to a sink of its choosing.
class CapturedLog : public absl::LogSink {
 public:
  struct Line {
    absl::LogSeverity severity;
    std::string file;
    int line;
    int verbosity;
    std::string text;
  };

  // `everything`: sees every line logged, not only those sent to it alone.
  explicit CapturedLog(bool everything = true);
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  ~CapturedLog() override;

  void Send(const absl::LogEntry& entry) override;

  std::vector<Line> lines() const;
  std::vector<std::string> texts() const;

 private:
  const bool everything_;
  mutable absl::Mutex mutex_;
  std::vector<Line> lines_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace base
