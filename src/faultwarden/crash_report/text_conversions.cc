#include "crash_report/text_conversions.h"

#include "mini_ostrivel/base/utf_string_conversions.h"

namespace crash_reporter {

std::optional<std::wstring> Utf8ToWide(const std::string& utf8) {
  std::wstring wide;
  wide.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const std::optional<char32_t> code_point = base::DecodeUtf8(utf8, &i);
    if (!code_point) return std::nullopt;
    base::AppendUtf16(*code_point, &wide);
  }
  return wide;
}

std::optional<std::string> WideViewToUtf8(std::wstring_view wide) {
  std::string utf8;
  utf8.reserve(wide.size());
  for (size_t i = 0; i < wide.size();) {
    const std::optional<char32_t> code_point = base::DecodeUtf16(wide, &i);
    if (!code_point) return std::nullopt;
    base::AppendUtf8(*code_point, &utf8);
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
