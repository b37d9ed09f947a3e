#pragma once

#include <string>

#include "absl/strings/string_view.h"

namespace util {

// The canonical code, 0 to 16, that `code` stands for; every other value, negative ones included,
// stands for 2 (UNKNOWN).
int MapToCanonicalCode(int code);

// A named family of error codes. Each space is one immutable object in static storage, known by
// its address; all its operations may run on any thread.
struct ErrorSpace {
  absl::string_view (*name)();
  std::string (*code_to_string)(int code);
  int (*to_canonical_code)(int code);

  absl::string_view SpaceName() const { return name(); }
  std::string CodeToString(int code) const { return code_to_string(code); }
  int ToCanonicalCode(int code) const { return to_canonical_code(code); }
};

// The canonical space, "generic": the codes of absl::StatusCode.
const ErrorSpace* CanonicalErrorSpace();

// "UnknownErrorSpace", which stands in for a space that a status names but that is not registered.
const ErrorSpace* UnknownErrorSpace();

// "util::PosixErrorSpace": the C runtime's error numbers.
const ErrorSpace* PosixErrorSpace();

}  // namespace util
