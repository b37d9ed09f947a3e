#include "crash_report/text_conversions.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

TEST(TextConversionsTest, ConvertsWellFormedTextBothWays) {
  const struct {
    std::string utf8;
    std::wstring wide;
  } kCases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"\xC3\xBC\xE2\x82\xAC", L"\u00FC\u20AC"},
      {"\xF0\x9F\x98\x80",
       std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}},
      {"\xF4\x8F\xBF\xBF",
       std::wstring{static_cast<wchar_t>(0xDBFF), static_cast<wchar_t>(0xDFFF)}},
  };
  for (const auto& [utf8, wide] : kCases) {
    EXPECT_EQ(Utf8ToWide(utf8), wide) << utf8;
    EXPECT_EQ(WideToUtf8(wide), utf8) << utf8;
    EXPECT_EQ(FilePathToUtf8(base::FilePath(wide)), utf8) << utf8;
  }
}

TEST(TextConversionsTest, RefusesMalformedUtf8) {
  const char* const kCases[] = {
      "\x80",              // a continuation byte alone
      "a\xC3",             // a sequence cut short
      "\xC0\xAF",          // overlong
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xFF",
  };
  for (const char* utf8 : kCases) EXPECT_EQ(Utf8ToWide(utf8), std::nullopt) << utf8;
}

TEST(TextConversionsTest, RefusesUnpairedSurrogates) {
  const std::wstring kCases[] = {
      {static_cast<wchar_t>(0xD800)},
      {static_cast<wchar_t>(0xDC00), L'a'},
      {static_cast<wchar_t>(0xD800), L'a'},
      {L'a', static_cast<wchar_t>(0xDBFF)},
  };
  for (const std::wstring& wide : kCases) {
    EXPECT_EQ(WideToUtf8(wide), std::nullopt);
    EXPECT_EQ(WideViewToUtf8OrFailed(wide), "[failed]");
  }
}

}  // namespace
}  // namespace crash_reporter
