/*
 * Defines the three built-in error spaces as constant tables of function pointers and hands out
 * their addresses. A code in any of them reduces to a canonical code from 0 to 16, with UNKNOWN
 * for whatever has no better match. The POSIX space does this through an array built at compile
 * time, the other two by a range check or a comparison with 0.
 */
#include "util/task/error_space.h"

#include <array>
#include <cstdint>
#include <string>

#include "absl/base/internal/strerror.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"

namespace util {
namespace {

constexpr int kLastCanonicalCode = 16;
// The last value of the code enumeration, which callers are told to treat as a default.
constexpr int kReservedCode = 20;
constexpr int kUnknown = static_cast<int>(absl::StatusCode::kUnknown);

absl::string_view CanonicalName() { return "generic"; }

// Code 20 passes the test but maps to 2, so it reads "UNKNOWN"; 17 has no name and reads "17".
std::string CanonicalCodeToString(int code) {
  if ((code >= 0 && code <= kLastCanonicalCode) || code == kReservedCode) {
    return absl::StatusCodeToString(static_cast<absl::StatusCode>(MapToCanonicalCode(code)));
  }
  return absl::StrCat(code);
}

absl::string_view UnknownName() { return "UnknownErrorSpace"; }

std::string UnknownCodeToString(int code) {
  return code == 0 ? "OK" : absl::StrCat("UNKNOWN (code=", code, ")");
}

// With the space's own meaning not available, 0 still counts as success and every other code as an
// unknown error.
int UnknownToCanonical(int code) { return code == 0 ? 0 : kUnknown; }

absl::string_view PosixName() { return "util::PosixErrorSpace"; }

// The text comes from the host's runtime and may differ between platforms, unlike the mapping
// below.
std::string PosixCodeToString(int code) { return absl::base_internal::StrError(code); }

// Error numbers as the Windows C runtime defines them. Ours, not <errno.h>'s, so that a space code
// means the same on every platform that reads it.
constexpr int kPosixNumbers = 140;

constexpr std::array<uint8_t, kPosixNumbers> PosixTable() {
  using C = absl::StatusCode;
  std::array<uint8_t, kPosixNumbers> table{};
  // A fresh entry is 0, which is kOk: without this fill, an error number missing from the lists
  // below would turn into success.
  for (uint8_t& entry : table) entry = static_cast<uint8_t>(C::kUnknown);
  // A number listed twice would take the later code. One outside the array stops compilation, as
  // the table is evaluated as a constant.
  const auto set = [&table](C code, std::initializer_list<int> numbers) {
    for (const int number : numbers) table[number] = static_cast<uint8_t>(code);
  };
  set(C::kOk, {0});
  set(C::kCancelled, {105});
  set(C::kInvalidArgument, {7, 14, 22, 25, 29, 33, 38, 42, 109, 123, 128, 136});
  set(C::kDeadlineExceeded, {138});
  set(C::kNotFound, {2, 3, 6, 19});
  set(C::kAlreadyExists, {17, 101, 103});
  set(C::kPermissionDenied, {1, 13, 30});
  set(C::kResourceExhausted, {12, 23, 24, 28, 31, 119, 120});
  set(C::kFailedPrecondition, {9, 10, 16, 20, 21, 32, 41, 100, 113, 126, 139});
  set(C::kAborted, {36});
  set(C::kOutOfRange, {27, 34, 132});
  set(C::kUnimplemented, {18, 40, 102, 129, 135});
  set(C::kUnavailable, {4, 11, 39, 106, 107, 108, 110, 116, 117, 118, 121});
  return table;
}

constexpr std::array<uint8_t, kPosixNumbers> kPosixToCanonical = PosixTable();

int PosixToCanonical(int code) {
  // Valid indexes are 0 to 139. 43 is inside but unlisted and gives 2 from the table; 140 and -1
  // give 2 here.
  if (code < 0 || code >= kPosixNumbers) return kUnknown;
  return kPosixToCanonical[code];
}

constexpr ErrorSpace kCanonical = {CanonicalName, CanonicalCodeToString, MapToCanonicalCode};
constexpr ErrorSpace kUnknownSpace = {UnknownName, UnknownCodeToString, UnknownToCanonical};
constexpr ErrorSpace kPosix = {PosixName, PosixCodeToString, PosixToCanonical};

}  // namespace

int MapToCanonicalCode(int code) {
  return code >= 0 && code <= kLastCanonicalCode ? code : kUnknown;
}

// Callers compare these addresses to tell the spaces apart, so each function must keep returning
// the same object.
const ErrorSpace* CanonicalErrorSpace() { return &kCanonical; }
const ErrorSpace* UnknownErrorSpace() { return &kUnknownSpace; }
const ErrorSpace* PosixErrorSpace() { return &kPosix; }

}  // namespace util
