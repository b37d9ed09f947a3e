#pragma once

// What a status carries besides its code, message and ordinary payloads: the places through which
// it was passed on, and the stack at the point of error. Both travel as payloads of their own, so
// that they survive copies of the status; the text form of status_text.h shows them as blocks of
// their own instead of as payloads.

#include <cstdint>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "util/task/source_location.h"

namespace util {

inline constexpr absl::string_view kSourceLocationsUrl = "util.SourceLocationTrace";
inline constexpr absl::string_view kStackTraceUrl = "AbslStatusStackTracePayload";

struct TracedLocation {
  std::string file_name;
  uint32_t line;

  bool operator==(const TracedLocation&) const = default;
};

// The places, oldest first. Empty for a status without any or whose record is damaged.
std::vector<TracedLocation> SourceLocations(const absl::Status& status);
// The same, from the payload itself.
std::vector<TracedLocation> ParseSourceLocations(absl::string_view record);

// Appends `location` to the places of `status`. Does nothing for an OK status or an empty file
// name.
void AddSourceLocation(absl::Status* status, SourceLocation location);

// Appends the places of `from`, in their order, to those of `to`.
void AppendSourceLocations(const absl::Status& from, absl::Status* to);

// Whether statuses made from now on record the stack at their point of error. Off unless the flag
// util_status_save_stack_trace turns it on. Any thread may call.
bool SavesStackTrace();
void SetSavesStackTrace(bool on);

// Records the calling thread's stack in `status`, when SavesStackTrace() and `status` is an error.
void MaybeAttachStackTrace(absl::Status* status);

// The return addresses recorded in `status`, innermost first; empty when it has none.
std::vector<uintptr_t> StackTraceAddresses(const absl::Status& status);

}  // namespace util
