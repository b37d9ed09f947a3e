/*
 * Builds the log text of a status and prints the payload types this library knows. StatusToString
 * appends to one string in a fixed order: code and message, payloads, places, stack.
 * AppendPayloads calls the printer currently registered with absl, so PrintStatusPayload is
 * reached through that registration and not by a direct call. A printer that returns nullopt is no
 * error: the payload then shows as escaped bytes.
 */
#include "util/task/status_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/debugging/symbolize.h"
#include "absl/status/status_payload_printer.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "google/protobuf/text_format.h"
#include "proto2/bridge/message_set.pb.h"
#include "util/task/error_space_registry.h"
#include "util/task/status.h"
#include "util/task/status_trace.h"

namespace util {
namespace {

constexpr size_t kSymbolSize = 1024;

// Requires all bits of `part`, not just one of them. The default kWithEverything has every bit
// set, so it also includes kWithSourceLocations, which is not one of absl's own modes.
bool Includes(absl::StatusToStringMode mode, absl::StatusToStringMode part) {
  return (mode & part) == part;
}

std::optional<std::string> PrintErrorSpace(const absl::Cord& payload) {
  const auto parsed = ParseErrorSpacePayload(payload);
  if (!parsed.has_value()) return std::nullopt;
  const ErrorSpace* space = ErrorSpaceRegistry::Find(parsed->first);
  // A space that is not registered in this process still gives readable text through the stand-by
  // space; nullopt is kept for payloads that do not parse.
  if (space == nullptr) space = UnknownErrorSpace();
  return absl::StrCat(space->SpaceName(), "::", space->CodeToString(parsed->second));
}

std::optional<std::string> PrintMessageSet(const absl::Cord& payload) {
  proto2::bridge::MessageSet message_set;
  if (!message_set.ParseFromString(std::string(payload))) return std::nullopt;
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  std::string text;
  if (!printer.PrintToString(message_set, &text)) return std::nullopt;
  // Single-line mode ends each field with a space, so "a: 1 " becomes "a: 1". An empty set prints
  // as empty text, on which back() must not be called.
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string LocationText(const TracedLocation& location) {
  return absl::StrCat(location.file_name, ":", location.line);
}

void AppendPayloads(const absl::Status& status, std::string* text) {
  const absl::status_internal::StatusPayloadPrinter printer =
      absl::status_internal::GetStatusPayloadPrinter();
  status.ForEachPayload([&](absl::string_view url, const absl::Cord& payload) {
    // These two have blocks of their own. They are skipped whatever the mode, so without
    // kWithSourceLocations the places appear nowhere in the text.
    if (url == kStackTraceUrl || url == kSourceLocationsUrl) return;
    std::optional<std::string> printed;
    if (printer != nullptr) printed = printer(url, payload);
    absl::StrAppend(text, " [", url, "='",
                    printed.has_value() ? *printed : absl::CHexEscape(std::string(payload)), "']");
  });
}

void AppendLocations(const absl::Status& status, std::string* text) {
  const std::vector<TracedLocation> locations = SourceLocations(status);
  if (locations.empty()) return;
  absl::StrAppend(text, "\n=== Source Location Trace: ===");
  for (const TracedLocation& location : locations)
    absl::StrAppend(text, "\n", LocationText(location));
}

void AppendStack(const absl::Status& status, std::string* text) {
  const std::vector<uintptr_t> addresses = StackTraceAddresses(status);
  if (addresses.empty()) return;
  absl::StrAppend(text, "\n== STACK ==");
  for (const uintptr_t address : addresses) {
    // Symbolize cuts a longer name to fit the buffer, terminator included. When it fails, the
    // buffer must not be read, hence "unknown" below.
    char symbol[kSymbolSize];
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the address came from the stack as a pointer.
    const bool found = absl::Symbolize(reinterpret_cast<void*>(address), symbol, sizeof(symbol));
    absl::StrAppend(text, "\n    @ 0x", absl::Hex(address), " (", found ? symbol : "unknown", ")");
  }
}

}  // namespace

std::string StatusToString(const absl::Status& status, absl::StatusToStringMode mode) {
  if (status.ok()) return "OK";
  std::string text = absl::StrCat(absl::StatusCodeToString(status.code()), ": ", status.message());
  if (Includes(mode, absl::StatusToStringMode::kWithPayload)) AppendPayloads(status, &text);
  if (Includes(mode, kWithSourceLocations)) AppendLocations(status, &text);
  // No mode bit governs the stack: it is shown whenever the status carries one, even if the caller
  // asked for no extras.
  AppendStack(status, &text);
  return text;
}

std::optional<std::string> PrintStatusPayload(absl::string_view type_url,
                                              const absl::Cord& payload) {
  if (type_url == ErrorSpacePayloadUrl()) return PrintErrorSpace(payload);
  if (type_url == MessageSetPayloadUrl()) return PrintMessageSet(payload);
  // AppendPayloads skips this URL, so the branch serves other users of the payload printer. Two
  // places print on one line as "a.cc:10, b.cc:20".
  if (type_url == kSourceLocationsUrl) {
    const std::vector<TracedLocation> locations = ParseSourceLocations(std::string(payload));
    // An empty list means a damaged record as well as an empty one; nullopt lets the caller fall
    // back to the raw bytes.
    if (locations.empty()) return std::nullopt;
    return absl::StrJoin(locations, ", ", [](std::string* out, const TracedLocation& location) {
      out->append(LocationText(location));
    });
  }
  return std::nullopt;
}

}  // namespace util
