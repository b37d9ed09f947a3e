/*
 * Checks the decoders and writers on well-formed, truncated, overlong and out-of-range input. The
 * read tests walk a text with the same loop as the library code, so they also fail if a reader
 * leaves the index in the wrong place. The writer tests compare whole outputs, which shows both
 * what is escaped and how many replacements appear.
 */
#include "url/utf.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "url/canon_output.h"
#include "url/char_classes.h"

namespace url {
namespace {

// The view borrows the buffer of the output, so it must not outlive it.
std::string_view Written(const CanonOutput& output) {
  return std::string_view(output.data(), output.length());
}

// The code points that ReadValidChar gives for `text`, U+FFFD for each failed read.
std::vector<uint32_t> ReadAll(std::string_view text) {
  std::vector<uint32_t> code_points;
  for (int32_t i = 0; i < static_cast<int32_t>(text.size()); ++i) {
    uint32_t code_point;
    ReadValidChar(text.data(), static_cast<int32_t>(text.size()), &i, &code_point);
    code_points.push_back(code_point);
  }
  return code_points;
}

// The number of replacements matters. In ED A0 80 the second byte is out of range after ED, and
// neither A0 nor 80 can lead, so three reads fail. E2 82 is a valid start cut short and fails
// once.
TEST(UtfTest, ReadsUtf8AndReplacesEachMaximalIllFormedPart) {
  const struct {
    std::string_view text;
    std::vector<uint32_t> code_points;
  } kCases[] = {
      {"a\xC3\xA9", {'a', 0xE9}},       {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xC3(", {0xFFFD, '('}},         {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"\xE2\x82", {0xFFFD}},           {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},   {"\xEF\xB7\x90", {0xFFFD}},  // U+FDD0
      {"\xEF\xBF\xBE", {0xFFFD}},                                    // U+FFFE
      {"\xF4\x8F\xBF\xBF", {0xFFFD}},                                // U+10FFFF
      {"\xF4\x8F\xBF\xBD", {0x10FFFD}},
  };
  for (const auto& [text, code_points] : kCases) EXPECT_EQ(ReadAll(text), code_points) << text;

  // A noncharacter is still a scalar value for the plain read.
  int32_t index = 0;
  uint32_t code_point = 0;
  // The index ends on the last of the three bytes, not after it.
  EXPECT_TRUE(ReadUtf8Char("\xEF\xBF\xBE", 3, &index, &code_point));
  EXPECT_EQ(code_point, 0xFFFEu);
  EXPECT_EQ(index, 2);
}

TEST(UtfTest, ReadsUtf16SurrogatePairsAndRejectsLoneSurrogates) {
  // After the pair come a low surrogate alone, a high one followed by a letter, and a high one at
  // the end, so seven units give six reads.
  const char16_t kText[] = {u'a', 0xD83D, 0xDE00, 0xDE00, 0xD800, u'b', 0xD800};
  const int32_t kLength = 7;
  std::vector<uint32_t> code_points;
  std::vector<bool> read;
  for (int32_t i = 0; i < kLength; ++i) {
    uint32_t code_point = 0;
    read.push_back(ReadUtf16Char(kText, kLength, &i, &code_point));
    code_points.push_back(read.back() ? code_point : 0);
  }
  EXPECT_EQ(code_points, (std::vector<uint32_t>{'a', 0x1F600, 0, 0, 'b', 0}));
  EXPECT_EQ(read, (std::vector<bool>{true, true, false, false, true, false}));
}

TEST(UtfTest, AppendsEscapedAndRawUtf8) {
  RawCanonOutput<64> escaped;
  AppendUtf8EscapedChar(0xE9, &escaped);
  AppendUtf8EscapedChar(0x1F600, &escaped);
  // A value above U+10FFFF must add nothing to the output.
  AppendUtf8EscapedChar(0x110000, &escaped);
  EXPECT_EQ(Written(escaped), "%C3%A9%F0%9F%98%80");

  RawCanonOutput<64> raw;
  // 0x7F is the last one-byte value and 0x800 the first that takes three bytes.
  AppendUtf8Char(0x7F, &raw);
  AppendUtf8Char(0x800, &raw);
  AppendUtf8Char(0x110000, &raw);
  EXPECT_EQ(Written(raw), "\x7F\xE0\xA0\x80");
}

TEST(UtfTest, EscapesStringsByClass) {
  RawCanonOutput<64> output;
  // C3 lacks its second byte and becomes U+FFFD, while the "(" after it is kept; the space and "#"
  // are outside the class.
  AppendEscapedStringOfType("\xC3(a b#", 6, kQueryChar, &output);
  EXPECT_EQ(Written(output), "%EF%BF%BD(a%20b%23");
}

TEST(UtfTest, WritesInvalidTextEscaped) {
  RawCanonOutput<64> narrow;
  AppendInvalidText("a b\x7F\xC3\xA4\xFF", 7, &narrow);
  EXPECT_EQ(Written(narrow), "a%20b%7F%C3%A4%EF%BF%BD");

  const char16_t kWide[] = {u'a', u'\t', 0xE4, 0xD800};
  RawCanonOutput<64> wide;
  AppendInvalidText(kWide, 4, &wide);
  EXPECT_EQ(Written(wide), "a%09%C3%A4%EF%BF%BD");
}

TEST(UtfTest, ConvertsUtf8ToUtf16) {
  RawCanonOutputW<16> valid;
  EXPECT_TRUE(ConvertUtf8ToUtf16("a\xC3\xA4\xF0\x9F\x98\x80", 7, &valid));
  EXPECT_EQ(std::u16string(valid.data(), valid.length()), u"a\u00E4\U0001F600");

  RawCanonOutputW<16> invalid;
  // The literal is split because a hex escape takes in the hex digits that follow it, and "b" is
  // one.
  EXPECT_FALSE(
      ConvertUtf8ToUtf16("a\xFF"
                         "b",
                         3, &invalid));
  EXPECT_EQ(std::u16string(invalid.data(), invalid.length()), u"a\uFFFDb");
}

}  // namespace
}  // namespace url
