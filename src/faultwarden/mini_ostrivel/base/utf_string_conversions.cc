#include "mini_ostrivel/base/utf_string_conversions.h"

#include <cstdint>

namespace base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool IsLeadSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrailSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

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

void AppendUtf16(char32_t code_point, std::wstring* out) {
  if (code_point < 0x10000) {
    *out += static_cast<wchar_t>(code_point);
    return;
  }
  *out += static_cast<wchar_t>(0xD7C0 + (code_point >> 10));
  *out += static_cast<wchar_t>(0xDC00 | (code_point & 0x3FF));
}

// The range that the second byte of a sequence must lie in, given its lead byte; the later
// continuation bytes are always 0x80-0xBF. This is what keeps out overlong forms, surrogates and
// code points above U+10FFFF.
struct LeadByte {
  int length;  // 0 for a byte that never leads.
  uint8_t second_min, second_max;
};

LeadByte Classify(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Decodes the sequence at `utf8[*i]`, which is not ASCII, and moves `*i` past it; for an ill-formed
// sequence past its maximal subpart, answering U+FFFD.
char32_t DecodeSequence(std::string_view utf8, size_t* i) {
  const auto lead = static_cast<uint8_t>(utf8[*i]);
  const LeadByte kind = Classify(lead);
  ++*i;
  if (kind.length == 0) return kReplacement;
  char32_t code_point = lead & (0x7F >> kind.length);
  for (int n = 1; n < kind.length; ++n) {
    if (*i == utf8.size()) return kReplacement;
    const auto byte = static_cast<uint8_t>(utf8[*i]);
    const uint8_t min = n == 1 ? kind.second_min : 0x80;
    const uint8_t max = n == 1 ? kind.second_max : 0xBF;
    if (byte < min || byte > max) return kReplacement;
    code_point = (code_point << 6) | (byte & 0x3F);
    ++*i;
  }
  return code_point;
}

}  // namespace

std::string Utf16ToUtf8(std::wstring_view utf16) {
  std::string out;
  if (utf16.empty()) return out;
  out.reserve(static_cast<char32_t>(utf16[0]) < 0x80 ? utf16.size() : 3 * utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t unit = static_cast<char32_t>(utf16[i]);
    if (IsLeadSurrogate(unit) && i + 1 < utf16.size() &&
        IsTrailSurrogate(static_cast<char32_t>(utf16[i + 1]))) {
      const auto trail = static_cast<char32_t>(utf16[++i]);
      unit = 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
    } else if (IsLeadSurrogate(unit) || IsTrailSurrogate(unit) || unit > kMaxCodePoint) {
      unit = kReplacement;
    }
    AppendUtf8(unit, &out);
  }
  return out;
}

std::wstring Utf8ToUtf16(std::string_view utf8) {
  std::wstring out;
  if (utf8.empty()) return out;
  out.reserve(static_cast<uint8_t>(utf8[0]) < 0x80 ? utf8.size() : utf8.size() / 2);
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<uint8_t>(utf8[i]);
    if (byte < 0x80) {
      out += static_cast<wchar_t>(byte);
      ++i;
      continue;
    }
    AppendUtf16(DecodeSequence(utf8, &i), &out);
  }
  return out;
}

}  // namespace base
