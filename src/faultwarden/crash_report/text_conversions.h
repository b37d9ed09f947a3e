#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mini_ostrivel/base/file_path.h"

// Strict conversions between UTF-8 and UTF-16 for the crash reporting front end: malformed input
// (invalid UTF-8, or UTF-16 with an unpaired surrogate) gives no value, and each caller decides
// what to use instead. A wide string holds UTF-16 code units; where wchar_t is wider, a unit above
// 0xFFFF is malformed too. Pure functions, safe on any thread.

namespace crash_reporter {

std::optional<std::wstring> Utf8ToWide(const std::string& utf8);
std::optional<std::string> WideToUtf8(const std::wstring& wide);
std::optional<std::string> WideViewToUtf8(std::wstring_view wide);
std::optional<std::string> FilePathToUtf8(const base::FilePath& path);

// The UTF-8 form, or "[failed]" for malformed text: for log lines that show a path or a name.
std::string WideViewToUtf8OrFailed(std::wstring_view wide);

}  // namespace crash_reporter
