/*
 * Turns a Windows error code into a RequestStatus. StatusForError settles success and cancellation
 * itself and leaves the rest to KindOf, whose prefix it joins to the number, so 12005 becomes
 * "Status_Inval: 12005".
 */
#include "vek/net/windows/error_status.h"

#include <algorithm>
#include <iterator>

#include "absl/strings/str_cat.h"

namespace vek::net {
namespace {

constexpr uint32_t kOperationCancelled = 12017;
constexpr uint32_t kInsufficientBuffer = 122;

// Errors of the request itself.
constexpr uint32_t kInvalid[] = {6,     18,    259,   12005, 12006, 12008, 12012, 12018,
                                 12019, 12020, 12023, 12033, 12047, 12158, 12159, 12167};
// Errors that come of the server, the connection or the request.
constexpr uint32_t kConnectOrInvalid[] = {12003, 12009, 12011, 12013, 12015, 12016, 12021, 12024,
                                          12025, 12026, 12028, 12032, 12034, 12036, 12037, 12039,
                                          12040, 12041, 12043, 12045, 12046, 12048, 12049, 12053,
                                          12157, 12163, 12165, 12169, 12170, 12171};

template <size_t N>
bool Contains(const uint32_t (&codes)[N], uint32_t error) {
  return std::find(std::begin(codes), std::end(codes), error) != std::end(codes);
}

// The two tables share no code and neither holds 122, so the order of the tests does not matter; a
// code entered in both tables would take the first match. A code in no table, such as 12029 or a
// plain Windows error like 2, counts as a failed connection.
const char* KindOf(uint32_t error) {
  if (Contains(kInvalid, error)) return "Status_Inval: ";
  if (error == kInsufficientBuffer) return "Status_URLTooLong: ";
  if (Contains(kConnectOrInvalid, error)) return "Status_ConnectFailed or Status_Inval: ";
  return "Status_ConnectFailed: ";
}

}  // namespace

RequestStatus StatusForError(uint32_t error) {
  if (error == 0) return {RequestStatus::kResponse, 200, ""};
  if (error == kOperationCancelled) return RequestStatus::Cancelled();
  return RequestStatus::Failed(absl::StrCat(KindOf(error), error));
}

}  // namespace vek::net
