#pragma once

#include <optional>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"

namespace util {

// Asks StatusToString for the places the status was passed through.
inline constexpr auto kWithSourceLocations = static_cast<absl::StatusToStringMode>(1 << 1);

// The text of a status, as logs show it: "OK"; or the code's name, ": " and the message, then with
// absl::StatusToStringMode::kWithPayload each payload as " [type URL='text']", then with
// kWithSourceLocations a line "=== Source Location Trace: ===" and a line "file:line" for each
// place, and last, when the status recorded its stack, a line "== STACK ==" and a line for each
// frame. Payloads are printed by the installed payload printer, else as escaped bytes.
std::string StatusToString(
    const absl::Status& status,
    absl::StatusToStringMode mode = absl::StatusToStringMode::kWithEverything);

// The payload printer that the library installs at load: the text of an error-space payload
// ("space::code text"), of a message-set payload (single-line text format) and of the places that a
// status carries. Nothing for a payload it cannot parse or does not know.
std::optional<std::string> PrintStatusPayload(absl::string_view type_url,
                                              const absl::Cord& payload);

}  // namespace util
