/*
 * Implements the reference check, event forwarding and log counting behind the tracer types. The
 * counters are relaxed atomics, with lines and bytes updated one after the other, so a reader may
 * see a line counted before its bytes.
 */
#include "base/tracer.h"

#include <cstdint>

#include "absl/base/internal/raw_logging.h"
#include "absl/flags/flag.h"

ABSL_FLAG(bool, tracer_debug_refcounts, false,
          "Track how each outstanding reference of a tracer was acquired, to find the holder of a "
          "reference that is never released.");

namespace base {
namespace {

// Severities beyond the known ones count as the nearest known one.
int SeverityIndex(absl::LogSeverity severity) {
  const int index = static_cast<int>(severity);
  if (index < 0) return 0;
  if (index > static_cast<int>(absl::LogSeverity::kFatal)) {
    // Index 3 is the last of the four counters, so a severity of 7 counts as FATAL and stays
    // within the arrays.
    return static_cast<int>(absl::LogSeverity::kFatal);
  }
  return index;
}

}  // namespace

Tracer::~Tracer() {
  // The acquire load pairs with the release in Unref, so the deleting thread sees what earlier
  // holders wrote.
  ABSL_RAW_CHECK(references_.load(std::memory_order_acquire) == 0,
                 "Deleting a Tracer with a non-zero refcount");
}

void TraceMultiplexer::OnEvent(absl::string_view event) {
  first_->OnEvent(event);
  second_->OnEvent(event);
}

void CountingLogSink::Send(const absl::LogEntry& entry) {
  const int index = SeverityIndex(entry.log_severity());
  messages_[index].fetch_add(1, std::memory_order_relaxed);
  bytes_[index].fetch_add(static_cast<int64_t>(entry.text_message().size()),
                          std::memory_order_relaxed);
}

int64_t CountingLogSink::messages(absl::LogSeverity severity) const {
  return messages_[SeverityIndex(severity)].load(std::memory_order_relaxed);
}

int64_t CountingLogSink::bytes(absl::LogSeverity severity) const {
  return bytes_[SeverityIndex(severity)].load(std::memory_order_relaxed);
}

}  // namespace base
