/*
 * Stores an error's own space and code in a payload of an absl::Status, whose own code holds the
 * canonical equivalent. The payload is written and parsed by hand in protobuf wire format, and a
 * status without a readable one counts as belonging to the canonical space. Functions that change
 * a message or code build a new status and carry the payloads over, so the origin has to be read
 * first. Initializers at load register the three built-in spaces and install the payload printer.
 */
#include "util/task/status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "absl/flags/flag.h"
#include "absl/status/status_payload_printer.h"
#include "absl/strings/str_cat.h"
#include "google/protobuf/any.pb.h"
#include "util/coding/varint.h"
#include "util/task/error_space_payload.pb.h"
#include "util/task/error_space_registry.h"
#include "util/task/status_text.h"
#include "util/task/status_trace.h"

namespace util {
namespace {

// The payload's fields, as its schema numbers them.
constexpr char kCodeTag = 0x08;   // Field 1, varint.
// A tag is the field number shifted left by three, plus the wire type: 2 << 3 | 2 is 0x12, and 1
// << 3 | 0 is 0x08.
constexpr char kSpaceTag = 0x12;  // Field 2, length-delimited.

// The prefix that the protobuf runtime gives type URLs, read from the runtime itself.
const std::string& TypeUrlPrefix() {
  static const std::string* const prefix = [] {
    google::protobuf::Any any;
    any.PackFrom(ErrorSpacePayload::default_instance());
    std::string url = any.type_url();
    // The URL ends in the message's full name; cutting off that many characters leaves the prefix.
    url.resize(url.size() - ErrorSpacePayload::descriptor()->full_name().size());
    return new std::string(std::move(url));
  }();
  return *prefix;
}

// Lets callers use the result without a null check when the name is not registered.
const ErrorSpace* FindOrUnknown(absl::string_view name) {
  const ErrorSpace* space = ErrorSpaceRegistry::Find(name);
  return space != nullptr ? space : UnknownErrorSpace();
}

}  // namespace

const std::string& ErrorSpacePayloadUrl() {
  static const std::string* const url =
      new std::string(absl::StrCat(TypeUrlPrefix(), ErrorSpacePayload::descriptor()->full_name()));
  return *url;
}

const std::string& MessageSetPayloadUrl() {
  static const std::string* const url =
      new std::string(absl::StrCat(TypeUrlPrefix(), "util.MessageSetPayload"));
  return *url;
}

// Accepts the two fields in either order, and the last value when one is repeated. Any other tag,
// a cut-off field or a missing one makes the whole payload unreadable.
std::optional<std::pair<std::string, int>> ParseErrorSpacePayload(const absl::Cord& payload) {
  // A cord may be stored in several pieces; the loop needs contiguous bytes for its pointers.
  const std::string flat(payload);
  std::optional<uint32_t> code;
  std::optional<std::string> space;
  const char* p = flat.data();
  const char* const limit = p + flat.size();
  while (p < limit) {
    const char tag = *p++;
    uint32_t value = 0;
    if (tag != kCodeTag && tag != kSpaceTag) return std::nullopt;
    p = Varint::Decode32(p, limit, &value);
    if (p == nullptr) return std::nullopt;
    if (tag == kCodeTag) {
      code = value;
      continue;
    }
    // The length is compared with what remains, not added to p first, as a huge length would take
    // the pointer out of the buffer.
    if (value > static_cast<size_t>(limit - p)) return std::nullopt;
    space = std::string(p, value);
    p += value;
  }
  if (!code.has_value() || !space.has_value()) return std::nullopt;
  // A negative code was stored as its unsigned 32-bit pattern, and the cast restores it:
  // 0xffffffff becomes -1.
  return std::make_pair(*std::move(space), static_cast<int>(*code));
}

SpaceAndCode GetErrorSpaceAndCode(const absl::Status& status) {
  if (const std::optional<absl::Cord> payload = status.GetPayload(ErrorSpacePayloadUrl())) {
    if (auto parsed = ParseErrorSpacePayload(*payload)) {
      return {std::move(parsed->first), parsed->second};
    }
  }
  // Also reached when the payload is present but unreadable. The raw code is kept, even one
  // outside 0 to 16.
  return {std::string(CanonicalErrorSpace()->SpaceName()), status.raw_code()};
}

// For POSIX code 2 the bytes are 08 02 12 15 and then the name, whose 21 characters give the 0x15.
// Canonical errors need no payload, because the status code says it all.
void AttachErrorSpacePayload(const ErrorSpace* space, int code, absl::Status* status) {
  if (space == CanonicalErrorSpace() || status->ok()) return;
  const absl::string_view name = space->SpaceName();
  std::string bytes;
  char number[Varint::kMax32];
  bytes += kCodeTag;
  bytes.append(number, Varint::Encode32(number, static_cast<uint32_t>(code)));
  bytes += kSpaceTag;
  bytes.append(number, Varint::Encode32(number, static_cast<uint32_t>(name.size())));
  bytes += name;
  status->SetPayload(ErrorSpacePayloadUrl(), absl::Cord(std::move(bytes)));
}

absl::Status MakeErrorSpaceStatus(const ErrorSpace* space, int code, absl::string_view message,
                                  std::optional<int> canonical) {
  absl::Status status;
  // Code 0 is success in any space, so it gives an OK status whatever `canonical` says.
  if (space == CanonicalErrorSpace() || code == 0) {
    status = absl::Status(static_cast<absl::StatusCode>(MapToCanonicalCode(code)), message);
  } else {
    // A given canonical code takes precedence over the space's mapping. POSIX code 2 becomes 5 by
    // default, or 14 if the caller passes 14. If the outcome is 0 the status is OK and gets no
    // payload.
    const int mapped = MapToCanonicalCode(canonical.value_or(space->ToCanonicalCode(code)));
    status = absl::Status(static_cast<absl::StatusCode>(mapped), message);
    AttachErrorSpacePayload(space, code, &status);
  }
  MaybeAttachStackTrace(&status);
  return status;
}

absl::Status StatusWithNewMessage(const absl::Status& status, absl::string_view message) {
  // For a status that is already OK the origin code is 0 as well, but it skips the branch below
  // and comes out as a new OK status.
  const SpaceAndCode origin = GetErrorSpaceAndCode(status);
  if (!status.ok() && origin.code == 0) {
    // Space code 0 means success, which an error never turns into: it keeps its code and payloads.
    absl::Status result(status.code(), message);
    status.ForEachPayload(
        [&](absl::string_view url, const absl::Cord& payload) { result.SetPayload(url, payload); });
    return result;
  }
  // Passing the present canonical code keeps one that SetCanonicalCode() chose; the space's
  // mapping would undo it. A space that is not registered comes out under the name
  // "UnknownErrorSpace", with its code unchanged.
  absl::Status result = MakeErrorSpaceStatus(FindOrUnknown(origin.space), origin.code, message,
                                             MapToCanonicalCode(status.raw_code()));
  // The places are a payload too, so this also appends them in their order; a stack trace of
  // `status` replaces the new one, as it shows the point of error.
  status.ForEachPayload([&](absl::string_view url, const absl::Cord& payload) {
    // The new status already has its own space payload, and copying the old one would overwrite
    // it.
    if (url != ErrorSpacePayloadUrl()) result.SetPayload(url, payload);
  });
  return result;
}

absl::Status AnnotateStatus(const absl::Status& status, absl::string_view message) {
  if (status.ok() || message.empty()) return status;
  // Without this case the result would begin with "; ". Otherwise "a" annotated with "b" gives "a;
  // b".
  if (status.message().empty()) return StatusWithNewMessage(status, message);
  return StatusWithNewMessage(status, absl::StrCat(status.message(), "; ", message));
}

// Changes the canonical code of an error from another space, leaving its space and space code
// alone. Passing 0 goes back to the space's own mapping: POSIX code 2 set to 14 returns to 5. A
// status of the canonical space is left as it is, since its code is its origin.
void SetCanonicalCode(int canonical, absl::Status* status) {
  if (status->raw_code() == canonical) return;
  const SpaceAndCode origin = GetErrorSpaceAndCode(*status);
  if (origin.space == CanonicalErrorSpace()->SpaceName()) return;
  const int code =
      canonical != 0 ? canonical : FindOrUnknown(origin.space)->ToCanonicalCode(origin.code);
  // An error stays an error, whatever its space maps its code to.
  if (MapToCanonicalCode(code) == 0) return;
  // The code of an absl::Status is fixed at construction, so the message and payloads move to a
  // new one. The space payload is among them, which keeps the origin readable.
  absl::Status result(static_cast<absl::StatusCode>(MapToCanonicalCode(code)), status->message());
  status->ForEachPayload(
      [&](absl::string_view url, const absl::Cord& payload) { result.SetPayload(url, payload); });
  *status = std::move(result);
}

}  // namespace util

namespace {

using ::util::CanonicalErrorSpace;
using ::util::ErrorSpaceRegistry;

// The variable exists for its initializer, which registers at load. Register() returns true, so &&
// goes on to the second call.
[[maybe_unused]] const bool spaces_registered =
    ErrorSpaceRegistry::Register(CanonicalErrorSpace) &&
    ErrorSpaceRegistry::Register(util::UnknownErrorSpace);

}  // namespace

ABSL_FLAG(bool, util_status_save_stack_trace, false,
          "Save and display the full stack trace of the point of error")
    .OnUpdate([] { util::SetSavesStackTrace(absl::GetFlag(FLAGS_util_status_save_stack_trace)); });

namespace {

// Runs at load as well, and its result carries no information beyond having run.
[[maybe_unused]] const bool printer_installed = [] {
  // A printer that the host installed first stays.
  if (absl::status_internal::GetStatusPayloadPrinter() == nullptr) {
    absl::status_internal::SetStatusPayloadPrinter(util::PrintStatusPayload);
  }
  return ErrorSpaceRegistry::Register(util::PosixErrorSpace);
}();

}  // namespace
