#include "kerfmark/client/uuid.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "mini_ostrivel/base/utf_string_conversions.h"

namespace kerfmark {
namespace {

constexpr size_t kTextLength = 36;
constexpr char kDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text form's groups of digits, each a field or byte of the value, in order.
struct Group {
  size_t position, digits;
};
constexpr Group kGroups[] = {{0, 8},  {9, 4},  {14, 4}, {19, 2}, {21, 2}, {24, 2},
                             {26, 2}, {28, 2}, {30, 2}, {32, 2}, {34, 2}};
constexpr size_t kHyphens[] = {8, 13, 18, 23};

// Reads `group` of `text` into `*value`; false unless every character is a hexadecimal digit.
bool ReadGroup(std::string_view text, Group group, uint32_t* value) {
  *value = 0;
  for (size_t i = 0; i < group.digits; ++i) {
    const int digit = HexValue(text[group.position + i]);
    if (digit < 0) return false;
    *value = (*value << 4) | static_cast<uint32_t>(digit);
  }
  return true;
}

void AppendHex(uint32_t value, int digits, std::string* out) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out->push_back(kDigits[(value >> shift) & 0xF]);
}

}  // namespace

void UUID::InitializeVersion4(const uint8_t (&random)[16]) {
  static_assert(sizeof(random) == sizeof(UUID));
  memcpy(this, random, sizeof(UUID));
  time_hi_and_version = (time_hi_and_version & 0x0FFF) | 0x4000;
  clock_seq_hi_and_reserved = (clock_seq_hi_and_reserved & 0x3F) | 0x80;
}

std::string UUID::ToString() const {
  std::string text;
  text.reserve(kTextLength);
  AppendHex(time_low, 8, &text);
  text += '-';
  AppendHex(time_mid, 4, &text);
  text += '-';
  AppendHex(time_hi_and_version, 4, &text);
  text += '-';
  AppendHex(clock_seq_hi_and_reserved, 2, &text);
  AppendHex(clock_seq_low, 2, &text);
  text += '-';
  for (const uint8_t byte : node) AppendHex(byte, 2, &text);
  return text;
}

std::wstring UUID::ToWideString() const { return base::Utf8ToUtf16(ToString()); }

bool UUID::ParseText(std::wstring_view text) {
  const std::string utf8 = base::Utf16ToUtf8(text);
  if (utf8.size() != kTextLength) return false;
  for (const size_t hyphen : kHyphens) {
    if (utf8[hyphen] != '-') return false;
  }
  uint32_t values[std::size(kGroups)];
  for (size_t i = 0; i < std::size(kGroups); ++i) {
    if (!ReadGroup(utf8, kGroups[i], &values[i])) return false;
  }
  time_low = values[0];
  time_mid = static_cast<uint16_t>(values[1]);
  time_hi_and_version = static_cast<uint16_t>(values[2]);
  clock_seq_hi_and_reserved = static_cast<uint8_t>(values[3]);
  clock_seq_low = static_cast<uint8_t>(values[4]);
  for (size_t i = 0; i < std::size(node); ++i) node[i] = static_cast<uint8_t>(values[5 + i]);
  return true;
}

bool UUID::operator==(const UUID& that) const { return memcmp(this, &that, sizeof(UUID)) == 0; }

}  // namespace kerfmark
