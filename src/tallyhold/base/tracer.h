#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "absl/base/log_severity.h"
#include "absl/log/log_entry.h"
#include "absl/log/log_sink.h"
#include "absl/strings/string_view.h"

namespace base {

// Receives trace events. Implementations say which threads may call.
class TraceListener {
 public:
  virtual ~TraceListener() = default;
  virtual void OnEvent(absl::string_view event) = 0;
};

// A shared tracer: whoever keeps one holds a reference. Deleting one that is still referenced ends
// the process. Ref and Unref are thread-safe.
class Tracer : public TraceListener {
 public:
  Tracer() = default;
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;
  ~Tracer() override;

  void Ref() { references_.fetch_add(1, std::memory_order_relaxed); }
  // Returns whether this released the last reference; the caller then owns the tracer's end.
  bool Unref() { return references_.fetch_sub(1, std::memory_order_acq_rel) == 1; }

 private:
  std::atomic<int32_t> references_{0};
};

// A tracer that drops every event.
class NoOpTracer final : public Tracer {
 public:
  void OnEvent(absl::string_view /*event*/) override {}
};

// Hands each event to two listeners, in order. The listeners must outlive it.
class TraceMultiplexer final : public TraceListener {
 public:
  TraceMultiplexer(TraceListener* first, TraceListener* second) : first_(first), second_(second) {}

  void OnEvent(absl::string_view event) override;

 private:
  TraceListener* first_;
  TraceListener* second_;
};

// Counts the lines logged to it, and their bytes, per severity. Thread-safe.
class CountingLogSink final : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override;

  int64_t messages(absl::LogSeverity severity) const;
  int64_t bytes(absl::LogSeverity severity) const;

 private:
  static constexpr int kSeverities = 4;

  std::array<std::atomic<int64_t>, kSeverities> messages_{};
  std::array<std::atomic<int64_t>, kSeverities> bytes_{};
};

}  // namespace base
