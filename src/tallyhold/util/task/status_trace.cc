/*
 * Stores places and stack addresses inside a status as payloads and reads them back. Places are
 * kept as one byte string that grows at its end: adding reads the old payload, appends and
 * replaces it, and no step needs to decode what is already there. The stack is a plain copy of an
 * array of pointers, taken only while a process-wide switch is on. Readers return an empty vector
 * for a missing payload.
 */
#include "util/task/status_trace.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "absl/debugging/stacktrace.h"
#include "absl/strings/cord.h"
#include "util/coding/varint.h"

namespace util {
namespace {

// A record of places is a list of (line, length of the file name, file name), all numbers as
// varints.

void AppendLocation(absl::string_view file_name, uint32_t line, std::string* record) {
  char number[Varint::kMax64];
  record->append(number, Varint::Encode32(number, line));
  record->append(number, Varint::Encode64(number, file_name.size()));
  record->append(file_name);
}

std::optional<std::string> Record(const absl::Status& status) {
  const std::optional<absl::Cord> payload = status.GetPayload(kSourceLocationsUrl);
  if (!payload.has_value()) return std::nullopt;
  return std::string(*payload);
}

// Deeper stacks lose their outermost frames, since capture starts at the innermost one.
constexpr int kMaxStackFrames = 64;

std::atomic<bool> saves_stack_trace{false};

}  // namespace

std::vector<TracedLocation> SourceLocations(const absl::Status& status) {
  const std::optional<std::string> record = Record(status);
  if (!record.has_value()) return {};
  return ParseSourceLocations(*record);
}

std::vector<TracedLocation> ParseSourceLocations(absl::string_view record) {
  std::vector<TracedLocation> locations;
  const char* p = record.data();
  const char* const end = p + record.size();
  while (p < end) {
    uint64_t line = 0;
    uint64_t length = 0;
    p = Varint::Decode64(p, end, &line);
    if (p != nullptr) p = Varint::Decode64(p, end, &length);
    // The length is compared with the bytes left before `p` moves, so a huge value cannot carry
    // the pointer past `end`. One bad entry discards the whole list, including the places already
    // decoded.
    if (p == nullptr || line > std::numeric_limits<uint32_t>::max() ||
        length > static_cast<uint64_t>(end - p))
      return {};
    locations.push_back({std::string(p, length), static_cast<uint32_t>(line)});
    p += length;
  }
  return locations;
}

void AddSourceLocation(absl::Status* status, SourceLocation location) {
  if (status->ok() || location.file_name() == nullptr || *location.file_name() == '\0') return;
  std::string record = Record(*status).value_or("");
  AppendLocation(location.file_name(), location.line(), &record);
  status->SetPayload(kSourceLocationsUrl, absl::Cord(std::move(record)));
}

void AppendSourceLocations(const absl::Status& from, absl::Status* to) {
  const std::optional<std::string> added = Record(from);
  if (!added.has_value() || to->ok()) return;
  std::string record = Record(*to).value_or("");
  // Entries carry their own lengths, so two records joined end to end form a valid record. `added`
  // is a copy, which keeps this correct even if `from` and `*to` are the same status.
  record += *added;
  to->SetPayload(kSourceLocationsUrl, absl::Cord(std::move(record)));
}

// Relaxed order is enough because the flag guards no other data; a thread may just see a change a
// little late.
bool SavesStackTrace() { return saves_stack_trace.load(std::memory_order_relaxed); }

void SetSavesStackTrace(bool on) { saves_stack_trace.store(on, std::memory_order_relaxed); }

void MaybeAttachStackTrace(absl::Status* status) {
  if (!SavesStackTrace() || status->ok()) return;
  void* frames[kMaxStackFrames];
  // The skipped frame is this function's own, so the trace begins with its caller.
  const int depth = absl::GetStackTrace(frames, kMaxStackFrames, /*skip_count=*/1);
  // The pointers are stored in the machine's own size and byte order, and mean something only
  // within the process that recorded them.
  status->SetPayload(kStackTraceUrl,
                     absl::Cord(absl::string_view(reinterpret_cast<const char*>(frames),
                                                  sizeof(frames[0]) * depth)));
}

std::vector<uintptr_t> StackTraceAddresses(const absl::Status& status) {
  const std::optional<absl::Cord> payload = status.GetPayload(kStackTraceUrl);
  if (!payload.has_value()) return {};
  const std::string bytes(*payload);
  // The division drops an incomplete address at the end: with 8-byte pointers, 20 bytes give two
  // addresses. The bytes are copied because a string's data need not be aligned for uintptr_t.
  std::vector<uintptr_t> addresses(bytes.size() / sizeof(uintptr_t));
  std::memcpy(addresses.data(), bytes.data(), addresses.size() * sizeof(uintptr_t));
  return addresses;
}

}  // namespace util
