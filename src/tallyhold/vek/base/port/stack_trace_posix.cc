#include <cstdint>

#include "absl/debugging/stacktrace.h"
#include "absl/debugging/symbolize.h"
#include "vek/base/port/stack_trace.h"

namespace vek::port {

void StackTrace::Capture() {
  void* frames[kMaxFrames];
  // Keeps this frame, which ToString() leaves out as the capture itself.
  const int count = absl::GetStackTrace(frames, kMaxFrames, /*skip_count=*/0);
  for (int frame = 0; frame < count; ++frame) {
    addresses_.push_back(reinterpret_cast<uintptr_t>(frames[frame]));
  }
}

void StackTrace::Symbolize() {
  char name[2000];
  for (size_t frame = 0; frame < addresses_.size(); ++frame) {
    // The address is a return address: look one byte back, into the call.
    const auto address = reinterpret_cast<void*>(addresses_[frame] - (frame == 0 ? 0 : 1));
    if (absl::Symbolize(address, name, sizeof(name))) symbol_names_[frame] = name;
  }
}

}  // namespace vek::port
