/*
 * Checks both whole-string conversions against tables of well-formed and malformed input, then
 * sends every scalar value from UTF-16 to UTF-8 and back. The tables pin down how many U+FFFD a
 * bad sequence yields, not only that it is replaced.
 */
#include "mini_ostrivel/base/utf_string_conversions.h"

#include <initializer_list>
#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// A wide string of the given UTF-16 units, lone surrogates included.
std::wstring Units(std::initializer_list<char16_t> units) {
  std::wstring text;
  for (const char16_t unit : units) text += static_cast<wchar_t>(unit);
  return text;
}

TEST(UtfStringConversionsTest, ReplacesEachMaximalIllFormedPartOfUtf8) {
  // The count follows from where decoding stops. In ED A0 80, A0 is out of range after ED, so ED
  // fails alone, then A0 and 80, which never lead, fail one by one. F0 9F 98 is a valid beginning
  // throughout and gives a single U+FFFD.
  const struct {
    std::string utf8;
    std::wstring utf16;
  } kCases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"a\xE2\x82"
       "A",
       L"a\uFFFDA"},                            // A lead and its one valid continuation byte.
      {"\xC0\xAF", L"\uFFFD\uFFFD"},            // 0xC0 never leads.
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // An encoded surrogate.
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // Above U+10FFFF.
      {"\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},            // Overlong.
      {"\xF0\x9F\x98", L"\uFFFD"},                        // Cut short at the end.
      {"\xC3\xA9\xE2\x82\xAC", L"\u00E9\u20AC"},
      {"\xF0\x9F\x98\x80", Units({0xD83D, 0xDE00})},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& [utf8, utf16] : kCases) EXPECT_EQ(Utf8ToUtf16(utf8), utf16) << utf8;
}

TEST(UtfStringConversionsTest, ReplacesLoneSurrogatesOfUtf16) {
  const struct {
    std::wstring utf16;
    std::string utf8;
  } kCases[] = {
      {L"", ""},
      {Units({0xDC00}), "\xEF\xBF\xBD"},
      {Units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
      {Units({0xD83D}), "\xEF\xBF\xBD"},
      {Units({0xD83D, 'a'}),
       "\xEF\xBF\xBD"
       "a"},
      {Units({0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {L"\u00E9\u20AC\x7F", "\xC3\xA9\xE2\x82\xAC\x7F"},
  };
  for (const auto& [utf16, utf8] : kCases) EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
}

TEST(UtfStringConversionsTest, RoundTripsEveryScalarValue) {
  std::wstring all;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not scalar values; a lone one would come back as U+FFFD and break the
    // comparison.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c < 0x10000) {
      all += static_cast<wchar_t>(c);
    } else {
      all += static_cast<wchar_t>(0xD7C0 + (c >> 10));
      all += static_cast<wchar_t>(0xDC00 | (c & 0x3FF));
    }
  }
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(all)), all);
}

}  // namespace
}  // namespace base
