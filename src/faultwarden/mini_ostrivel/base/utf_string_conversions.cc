/*
 * Converts between UTF-8 and UTF-16 one code point at a time: a decoder reads at index i and
 * advances it, then an encoder appends the result. The whole-string functions put U+FFFD where a
 * decoder answers nullopt. Both decoders move i by at least one unit even on failure, which is
 * what ends those loops. The encoders check nothing, so callers must pass scalar values.
 */
#include "mini_ostrivel/base/utf_string_conversions.h"

#include <cstdint>

namespace base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxUnit = 0xFFFF;

bool IsLeadSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrailSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The range that the second byte of a sequence must lie in, given its lead byte; the later
// continuation bytes are always 0x80-0xBF. This is what keeps out overlong forms, surrogates and
// code points above U+10FFFF.
struct LeadByte {
  int length;  // 0 for a byte that never leads.
  uint8_t second_min, second_max;
};

LeadByte Classify(uint8_t lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  // ED A0 would begin U+D800, so the second byte stops at 0x9F. This test must come before the
  // 0xE1-0xEF range, which includes 0xED.
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::optional<char32_t> DecodeUtf8(std::string_view utf8, size_t* i) {
  const auto lead = static_cast<uint8_t>(utf8[*i]);
  const LeadByte kind = Classify(lead);
  ++*i;
  if (kind.length == 0) return std::nullopt;
  if (kind.length == 1) return lead;
  // The shift leaves the lead's payload bits: five, four or three for lengths two, three and four.
  // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
  char32_t code_point = lead & (0x7F >> kind.length);
  for (int n = 1; n < kind.length; ++n) {
    if (*i == utf8.size()) return std::nullopt;
    const auto byte = static_cast<uint8_t>(utf8[*i]);
    const uint8_t min = n == 1 ? kind.second_min : 0x80;
    const uint8_t max = n == 1 ? kind.second_max : 0xBF;
    // The offending byte is not consumed, since it may begin the next character: in E2 82 41 the
    // 'A' survives.
    if (byte < min || byte > max) return std::nullopt;
    code_point = (code_point << 6) | (byte & 0x3F);
    ++*i;
  }
  return code_point;
}

std::optional<char32_t> DecodeUtf16(std::wstring_view utf16, size_t* i) {
  const auto unit = static_cast<char32_t>(utf16[(*i)++]);
  if (unit > kMaxUnit || IsTrailSurrogate(unit)) return std::nullopt;
  if (!IsLeadSurrogate(unit)) return unit;
  if (*i == utf16.size()) return std::nullopt;
  const auto trail = static_cast<char32_t>(utf16[*i]);
  // The unit after a lone lead stays unread, so D83D followed by 'a' gives U+FFFD and then 'a'.
  if (!IsTrailSurrogate(trail)) return std::nullopt;
  ++*i;
  return 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
}

void AppendUtf8(char32_t code_point, std::string* out) {
  if (code_point < 0x80) {
    *out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    *out += static_cast<char>(0xC0 | (code_point >> 6));
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *out += static_cast<char>(0xE0 | (code_point >> 12));
    *out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code_point >> 18));
    *out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 still in the shifted value: for U+1F600
// the shift gives 0x7D, and the lead is D83D.
void AppendUtf16(char32_t code_point, std::wstring* out) {
  if (code_point < 0x10000) {
    *out += static_cast<wchar_t>(code_point);
    return;
  }
  *out += static_cast<wchar_t>(0xD7C0 + (code_point >> 10));
  *out += static_cast<wchar_t>(0xDC00 | (code_point & 0x3FF));
}

std::string Utf16ToUtf8(std::wstring_view utf16) {
  std::string out;
  if (utf16.empty()) return out;
  // Three bytes a unit is the most that can be needed, as a surrogate pair takes four for two
  // units. An ASCII first unit is only a hint; the string still grows if it misleads.
  out.reserve(static_cast<char32_t>(utf16[0]) < 0x80 ? utf16.size() : 3 * utf16.size());
  for (size_t i = 0; i < utf16.size();)
    AppendUtf8(DecodeUtf16(utf16, &i).value_or(kReplacement), &out);
  return out;
}

std::wstring Utf8ToUtf16(std::string_view utf8) {
  std::wstring out;
  if (utf8.empty()) return out;
  out.reserve(static_cast<uint8_t>(utf8[0]) < 0x80 ? utf8.size() : utf8.size() / 2);
  for (size_t i = 0; i < utf8.size();)
    AppendUtf16(DecodeUtf8(utf8, &i).value_or(kReplacement), &out);
  return out;
}

}  // namespace base
