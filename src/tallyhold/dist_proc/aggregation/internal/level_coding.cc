/*
 * Writes one sorted level of 64-bit values as bytes and reads it back, as plain varints, as
 * varints of differences, or as run-length units that carry a step and a change of run length.
 * Differences are taken and added up as unsigned numbers, so a step from a negative to a large
 * positive value wraps instead of overflowing, and the decoders undo it by the same wrapping.
 * Nothing is rolled back on failure: values decoded before the fault stay in the output.
 */
#include "dist_proc/aggregation/internal/level_coding.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "absl/strings/str_format.h"
#include "util/coding/varint.h"
#include "util/task/status_builder.h"

namespace dist_proc::aggregation::internal {
namespace {

// Units carry a 2-bit tag below what they count.
constexpr int kTagBits = 2;
constexpr uint64_t kTagMask = (1 << kTagBits) - 1;
constexpr uint64_t kTagNewValueAndLength = 0;  // a step, then a separate varint32 length change
constexpr uint64_t kTagNextValue = 1;          // step 1, with the length change in the unit
constexpr uint64_t kTagSameLength = 2;         // a step, the length as before
constexpr uint64_t kRunLengthLimit = uint64_t{1} << 62;

// Keeps small changes of either sign short as varints: 0, -1, 1, -2 become 0, 1, 2, 3. The right
// shift of a negative number gives all ones, which flips the doubled value.
uint32_t ZigZag32(int32_t n) {
  return (static_cast<uint32_t>(n) << 1) ^ static_cast<uint32_t>(n >> 31);
}

int32_t UnZigZag32(uint32_t n) { return static_cast<int32_t>((n >> 1) ^ (~(n & 1) + 1)); }

void AppendVarint64(uint64_t value, std::string& out) {
  char buffer[Varint::kMax64];
  out.append(buffer, Varint::Encode64(buffer, value));
}

void AppendVarint32(uint32_t value, std::string& out) {
  char buffer[Varint::kMax32];
  out.append(buffer, Varint::Encode32(buffer, value));
}

}  // namespace

void EncodePacked(absl::Span<const int64_t> values, std::string& out) {
  for (const int64_t value : values) AppendVarint64(static_cast<uint64_t>(value), out);
}

void EncodeDiffPacked(absl::Span<const int64_t> values, std::string& out) {
  uint64_t previous = 0;
  for (const int64_t value : values) {
    AppendVarint64(static_cast<uint64_t>(value) - previous, out);
    previous = static_cast<uint64_t>(value);
  }
}

// The first and last value are enough because the level is sorted. A step loses its top two bits
// to the tag, so it has to stay below 2^62.
bool RangeTooLargeForRunLength(absl::Span<const int64_t> values) {
  return values.size() >= 2 &&
         static_cast<uint64_t>(values.back()) - static_cast<uint64_t>(values.front()) >=
             kRunLengthLimit;
}

void EncodeDeltaRunLength(absl::Span<const int64_t> values, std::string& out) {
  if (values.empty()) return;
  uint64_t previous_value = static_cast<uint64_t>(values[0]);
  // The first value stands alone as a run of length 1. Its duplicates form a second run with step
  // 0, so 5, 5, 5 becomes 5, then step 0 with a length change of +1.
  int64_t previous_length = 1;
  AppendVarint64(previous_value, out);
  for (size_t i = 1; i < values.size();) {
    const uint64_t value = static_cast<uint64_t>(values[i]);
    size_t end = i + 1;
    while (end < values.size() && values[end] == values[i]) ++end;
    const auto length = static_cast<int64_t>(end - i);
    const uint64_t step = value - previous_value;
    const auto length_change = static_cast<int32_t>(length - previous_length);
    // Tested before the step of 1, so 1, 2, 3 costs one byte per step: 1 << 2 | 2 is 06.
    if (length == previous_length) {
      AppendVarint64(step << kTagBits | kTagSameLength, out);
    } else if (step == 1) {
      AppendVarint64(static_cast<uint32_t>(ZigZag32(length_change) << kTagBits | kTagNextValue),
                     out);
    } else {
      AppendVarint64(step << kTagBits | kTagNewValueAndLength, out);
      AppendVarint32(ZigZag32(length_change), out);
    }
    previous_value = value;
    previous_length = length;
    i = end;
  }
}

int64_t CountPackedValues(std::string_view bytes) {
  // Only the last byte of a varint has its top bit clear, so 300, stored as ac 02, counts once.
  return std::count_if(bytes.begin(), bytes.end(),
                       [](char byte) { return static_cast<uint8_t>(byte) < 0x80; });
}

bool DecodePacked(std::string_view bytes, bool diff_encoded, std::vector<int64_t>& level) {
  const char* p = bytes.data();
  const char* const limit = p + bytes.size();
  // Starting from 0 lets the first difference be the first value itself.
  uint64_t previous = 0;
  while (p < limit) {
    uint64_t value;
    p = Varint::Decode64(p, limit, &value);
    if (p == nullptr) return false;
    if (diff_encoded) value += previous;
    level.push_back(static_cast<int64_t>(value));
    previous = value;
  }
  return true;
}

// The first value counts against the budget like the others, but is not compared with what the
// level already held.
absl::Status DecodeDeltaRunLength(std::string_view bytes, int64_t max_run_length, int64_t& budget,
                                  std::vector<int64_t>& level) {
  if (bytes.empty()) return absl::OkStatus();
  const char* p = bytes.data();
  const char* const limit = p + bytes.size();
  uint64_t value;
  p = Varint::Decode64(p, limit, &value);
  if (p == nullptr) return absl::InvalidArgumentError("invalid varint64");
  if (budget < 1) return absl::InvalidArgumentError("too many values at position=0");
  level.push_back(static_cast<int64_t>(value));
  --budget;
  int64_t length = 1;
  while (p < limit) {
    // Taken before the unit is read, so that errors name the unit's first byte and not the one
    // after it.
    const int64_t position = p - bytes.data();
    uint64_t unit;
    p = Varint::Decode64(p, limit, &unit);
    if (p == nullptr) return util::StatusBuilder(absl::InvalidArgumentError("invalid varint64"));
    const uint64_t tag = unit & kTagMask;
    const uint64_t x = unit >> kTagBits;
    if (tag == kTagNewValueAndLength) {
      uint32_t length_change;
      p = Varint::Decode32(p, limit, &length_change);
      if (p == nullptr) return util::StatusBuilder(absl::InvalidArgumentError("invalid varint32"));
      value += x;
      length += UnZigZag32(length_change);
    } else if (tag == kTagNextValue) {
      // The unit leaves up to 62 bits here, and the cast below would silently drop those above 32.
      if (x > std::numeric_limits<uint32_t>::max()) {
        return util::StatusBuilder(absl::InvalidArgumentError(
                   absl::StrFormat("value %d is out of bounds (position=%d)", x, position)))
               << " tag=" << tag;
      }
      value += 1;
      length += UnZigZag32(static_cast<uint32_t>(x));
    } else if (tag == kTagSameLength) {
      value += x;
    } else {
      return util::StatusBuilder(absl::InvalidArgumentError(
          absl::StrFormat("unrecognized code unit with tag=%d at position %d", tag, position)));
    }
    // Runs before the insertion, which would take a negative length for a huge count.
    if (length < 1 || length > max_run_length) {
      return util::StatusBuilder(absl::InvalidArgumentError(
          absl::StrFormat("invalid length=%d at position=%d", length, position)));
    }
    // Also catches wrapping: a step is below 2^62, so passing the largest int64 lands on a
    // negative number below the previous value. The level cannot be empty here, since the first
    // value was appended above.
    if (static_cast<int64_t>(value) < level.back()) {
      return util::StatusBuilder(absl::InvalidArgumentError(
          absl::StrFormat("elements not sorted starting from position=%d", position)));
    }
    // Checked before inserting, because a few bytes can ask for a very long run.
    if (length > budget) {
      return util::StatusBuilder(
          absl::InvalidArgumentError(absl::StrFormat("too many values at position=%d", position)));
    }
    level.insert(level.end(), length, static_cast<int64_t>(value));
    budget -= length;
  }
  return absl::OkStatus();
}

}  // namespace dist_proc::aggregation::internal
