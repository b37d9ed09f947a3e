#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Lenient conversions between UTF-8 and UTF-16: malformed input never fails, each bad part becomes
// U+FFFD. Callers that must refuse malformed text build a strict converter from the steps below.
//
// A wide string holds UTF-16 code units. Where wchar_t is wider than 16 bits, a unit above 0xFFFF
// is malformed too.

// A lone surrogate, and any unit above 0xFFFF, becomes U+FFFD.
std::string Utf16ToUtf8(std::wstring_view utf16);

// Each maximal ill-formed subpart of the input becomes one U+FFFD.
std::wstring Utf8ToUtf16(std::string_view utf8);

// The steps of both conversions, one code point at a time. Pure functions.

// The code point whose UTF-8 form starts at utf8[*i], which must exist, moving *i past it. For an
// ill-formed sequence there is none, and *i moves past the sequence's maximal ill-formed subpart
// (at least its first byte).
std::optional<char32_t> DecodeUtf8(std::string_view utf8, size_t* i);

// The code point whose UTF-16 form starts at utf16[*i], which must exist, moving *i past it. For a
// lone surrogate there is none, and *i moves past that one unit.
std::optional<char32_t> DecodeUtf16(std::wstring_view utf16, size_t* i);

// Append the UTF-8 or UTF-16 form of a Unicode scalar value.
void AppendUtf8(char32_t code_point, std::string* out);
void AppendUtf16(char32_t code_point, std::wstring* out);

}  // namespace base
