// Feeds arbitrary bytes to the decoders of the status library, and checks that what they accept
// survives being written again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "absl/log/check.h"
#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "util/coding/varint.h"
#include "util/task/error_space_registry.h"
#include "util/task/status.h"
#include "util/task/status_text.h"

namespace {

// A varint that decodes encodes again in no more bytes, and to the same value.
void CheckVarint(absl::string_view bytes) {
  uint64_t value = 0;
  const char* end = Varint::Decode64(bytes.data(), bytes.data() + bytes.size(), &value);
  if (end == nullptr) return;
  char encoded[Varint::kMax64];
  const char* encoded_end = Varint::Encode64(encoded, value);
  CHECK_LE(encoded_end - encoded, end - bytes.data());
  uint64_t again = 0;
  CHECK_EQ(Varint::Decode64(encoded, encoded_end, &again), encoded_end);
  CHECK_EQ(again, value);
}

// A status rebuilt from one with the payload keeps its canonical code, the payload's code, and the
// payload's space when that is registered.
void CheckErrorSpacePayload(absl::string_view bytes) {
  absl::Status status = absl::AbortedError("m");
  status.SetPayload(util::ErrorSpacePayloadUrl(), absl::Cord(bytes));
  (void)util::StatusToString(status);
  const absl::Status rebuilt = util::StatusWithNewMessage(status, "n");
  const std::optional<std::pair<std::string, int>> parsed =
      util::ParseErrorSpacePayload(absl::Cord(bytes));
  // Whatever the payload holds, the error stays an error; only a payload of the canonical space
  // itself can change which one.
  CHECK(!rebuilt.ok());
  CHECK_EQ(rebuilt.message(), "n");
  if (!parsed.has_value() || parsed->first != "generic" || parsed->second == 0) {
    CHECK_EQ(rebuilt.code(), status.code());
  }
  const util::SpaceAndCode after = util::GetErrorSpaceAndCode(rebuilt);
  if (!parsed.has_value()) {
    CHECK_EQ(after.space, "generic");
    return;
  }
  const auto& [name, code] = *parsed;
  const util::ErrorSpace* space = util::ErrorSpaceRegistry::Find(name);
  if (code == 0) {
    CHECK_EQ(after.space, name);
  } else if (space == nullptr) {
    CHECK_EQ(after.space, "UnknownErrorSpace");
  } else {
    CHECK_EQ(after.space, space->SpaceName());
  }
  CHECK_EQ(after.code,
           space == util::CanonicalErrorSpace() ? util::MapToCanonicalCode(code) : code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const absl::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckVarint(bytes);
  CheckErrorSpacePayload(bytes);
  return 0;
}
