#include "crash_report/text_conversions.h"

#include <cstdint>

namespace crash_reporter {
namespace {

// The number of bytes of the sequence that `lead` starts, with the range of its second byte, which
// keeps out overlong forms, surrogates and code points above U+10FFFF; 0 for a byte that never
// leads.
struct Lead {
  int length;
  uint8_t second_min, second_max;
  char32_t bits;
};

Lead ClassifyLead(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF, lead & 0x1Fu};
  if (lead == 0xE0) return {3, 0xA0, 0xBF, 0};
  if (lead == 0xED) return {3, 0x80, 0x9F, lead & 0x0Fu};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF, lead & 0x0Fu};
  if (lead == 0xF0) return {4, 0x90, 0xBF, 0};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF, lead & 0x07u};
  if (lead == 0xF4) return {4, 0x80, 0x8F, 4};
  return {0, 0, 0, 0};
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

bool IsLeadSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrailSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::wstring> Utf8ToWide(const std::string& utf8) {
  std::wstring wide;
  wide.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    if (lead < 0x80) {
      wide += static_cast<wchar_t>(lead);
      ++i;
      continue;
    }
    const Lead kind = ClassifyLead(lead);
    if (kind.length == 0 || utf8.size() - i < static_cast<size_t>(kind.length)) return std::nullopt;
    char32_t code_point = kind.bits;
    for (int k = 1; k < kind.length; ++k) {
      const auto next = static_cast<uint8_t>(utf8[i + k]);
      const bool in_range = k == 1 ? next >= kind.second_min && next <= kind.second_max
                                   : next >= 0x80 && next <= 0xBF;
      if (!in_range) return std::nullopt;
      code_point = (code_point << 6) | (next & 0x3Fu);
    }
    if (code_point < 0x10000) {
      wide += static_cast<wchar_t>(code_point);
    } else {
      wide += static_cast<wchar_t>(0xD7C0 + (code_point >> 10));
      wide += static_cast<wchar_t>(0xDC00 | (code_point & 0x3FF));
    }
    i += kind.length;
  }
  return wide;
}

std::optional<std::string> WideViewToUtf8(std::wstring_view wide) {
  std::string utf8;
  utf8.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    const auto unit = static_cast<char32_t>(wide[i]);
    if (unit > 0xFFFF || IsTrailSurrogate(unit)) return std::nullopt;
    if (!IsLeadSurrogate(unit)) {
      AppendUtf8(unit, &utf8);
      continue;
    }
    if (i + 1 == wide.size() || !IsTrailSurrogate(static_cast<char32_t>(wide[i + 1]))) {
      return std::nullopt;
    }
    const auto trail = static_cast<char32_t>(wide[++i]);
    AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00), &utf8);
  }
  return utf8;
}

std::optional<std::string> WideToUtf8(const std::wstring& wide) { return WideViewToUtf8(wide); }

std::optional<std::string> FilePathToUtf8(const base::FilePath& path) {
  return WideToUtf8(path.value());
}

std::string WideViewToUtf8OrFailed(std::wstring_view wide) {
  return WideViewToUtf8(wide).value_or("[failed]");
}

}  // namespace crash_reporter
