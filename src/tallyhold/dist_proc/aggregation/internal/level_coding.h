#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "absl/status/status.h"
#include "absl/types/span.h"

namespace dist_proc::aggregation::internal {

// The byte encodings of one sorted level of a KLL sketch's state. Encoders append to `out`;
// decoders append to `level` and check only the bytes, not what the values mean. Stateless.

// The varints of the values' 64-bit patterns, one after another.
void EncodePacked(absl::Span<const int64_t> values, std::string& out);

// The first value, then each value's difference from the one before, as varints.
void EncodeDiffPacked(absl::Span<const int64_t> values, std::string& out);

// Whether a level spans 2^62 or more, which the run-length encoding cannot hold.
bool RangeTooLargeForRunLength(absl::Span<const int64_t> values);

// The first value, then each run of equal values after it as its difference from the run before.
// The level's range must be below 2^62.
void EncodeDeltaRunLength(absl::Span<const int64_t> values, std::string& out);

// How many varints `bytes` ends, and so how many values a packed level would decode to.
int64_t CountPackedValues(std::string_view bytes);

// Decodes a packed level, or one of differences when `diff_encoded`. False when a varint is
// malformed or cut off.
bool DecodePacked(std::string_view bytes, bool diff_encoded, std::vector<int64_t>& level);

// Decodes a run-length level whose runs are 1 to `max_run_length` long, appending at most
// `budget` values and lowering it by those appended. InvalidArgument names the fault and the
// offset of the code unit that has it, and for a code unit beyond its bounds also its tag; errors
// after the first value carry the place where they were found.
absl::Status DecodeDeltaRunLength(std::string_view bytes, int64_t max_run_length, int64_t& budget,
                                  std::vector<int64_t>& level);

}  // namespace dist_proc::aggregation::internal
