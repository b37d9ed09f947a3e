#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kerfmark {

// The 16-byte identifier of a crash report and of the client. Its bytes are stored as they lie in
// memory, in the metadata and settings files; the first three fields are little-endian, so the text
// form shows their bytes reversed. A default UUID is all zero. A plain value.
struct UUID {
  // Sets the value from 16 random bytes, marked as a version-4, RFC 4122 variant UUID.
  void InitializeVersion4(const uint8_t (&random)[16]);

  // A new random version-4 UUID from the system's cryptographic generator. False when the
  // generator failed; the value is then not to be used.
  bool GenerateVersion4();

  // "00112233-4455-6677-8899-aabbccddeeff": 36 lower-case characters, no braces.
  std::string ToString() const;
  std::wstring ToWideString() const;

  // Sets the value from exactly the text form, digits of either case; leaves it as it was and
  // answers false for anything else.
  bool ParseText(std::wstring_view text);

  bool operator==(const UUID& that) const;
  bool operator!=(const UUID& that) const { return !(*this == that); }

  uint32_t time_low = 0;
  uint16_t time_mid = 0;
  uint16_t time_hi_and_version = 0;
  uint8_t clock_seq_hi_and_reserved = 0;
  uint8_t clock_seq_low = 0;
  uint8_t node[6] = {};
};

static_assert(sizeof(UUID) == 16);
static_assert(offsetof(UUID, time_mid) == 4);
static_assert(offsetof(UUID, time_hi_and_version) == 6);
static_assert(offsetof(UUID, clock_seq_hi_and_reserved) == 8);
static_assert(offsetof(UUID, node) == 10);

}  // namespace kerfmark
