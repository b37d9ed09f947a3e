#pragma once

// Error spaces on top of absl::Status. A status of a space other than the canonical one carries the
// space's name and its own code in a payload; these operations read that payload, and rebuild a
// status with a new message or code while keeping its space, its other payloads and the places it
// was passed through. All are thread-safe; none fails.

#include <optional>
#include <string>
#include <utility>

#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "util/task/error_space.h"

namespace util {

// The type URLs of the error-space payload and of a payload holding a message set.
const std::string& ErrorSpacePayloadUrl();
const std::string& MessageSetPayloadUrl();

struct SpaceAndCode {
  std::string space;  // A name, "generic" for the canonical space.
  int code;
};

// The space and code from the error-space payload of `status` when it has a valid one; else
// "generic" and the status's own code (0 for OK).
SpaceAndCode GetErrorSpaceAndCode(const absl::Status& status);

// The space name and code in a serialized error-space payload, or nothing unless it holds both and
// nothing else.
std::optional<std::pair<std::string, int>> ParseErrorSpacePayload(const absl::Cord& payload);

// Records (`space`, `code`) in `status`. Does nothing for the canonical space or an OK status.
void AttachErrorSpacePayload(const ErrorSpace* space, int code, absl::Status* status);

// An error of `space` with `code` and `message`. Its canonical code is `canonical` when given,
// else the space's own mapping of `code`. For the canonical space, or code 0, a plain status of
// that code (OK for 0).
absl::Status MakeErrorSpaceStatus(const ErrorSpace* space, int code, absl::string_view message,
                                  std::optional<int> canonical = std::nullopt);

// `status` with `message` in place of its own. A space name that is not registered becomes
// UnknownErrorSpace. An error stays an error even when its payload gives it the space code 0.
absl::Status StatusWithNewMessage(const absl::Status& status, absl::string_view message);

// `status` with "; " and `message` after its message (or `message` alone when it has none). An OK
// status and an empty `message` leave `status` as it is.
absl::Status AnnotateStatus(const absl::Status& status, absl::string_view message);

// Gives a status of a space other than the canonical one the canonical code `canonical` (0: the
// space's own mapping of its code). A canonical status is left alone, and so is an error whose
// space maps its code to OK.
void SetCanonicalCode(int canonical, absl::Status* status);

}  // namespace util
