#pragma once

#include <string>
#include <string_view>

namespace base {

// Lenient conversions between UTF-8 and UTF-16: malformed input never fails, each bad part becomes
// U+FFFD. Callers that must refuse malformed text need a strict converter instead.
//
// A wide string holds UTF-16 code units. Where wchar_t is wider than 16 bits, a unit that is no
// code point counts as malformed too.

// A lone surrogate, and any unit that is no Unicode scalar value, becomes U+FFFD.
std::string Utf16ToUtf8(std::wstring_view utf16);

// Each maximal ill-formed subpart of the input becomes one U+FFFD.
std::wstring Utf8ToUtf16(std::string_view utf8);

}  // namespace base
