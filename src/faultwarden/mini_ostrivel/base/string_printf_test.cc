/*
 * Checks the formatting functions at the sizes where their behavior changes: the stack buffer, the
 * heap path and the length cap. PrintfToString carries the ordinary cases, while AppendFormatted
 * and FormatIntoBuffer are called directly to see what a failure leaves in the destination.
 */
#include "mini_ostrivel/base/string_printf.h"

#include <windows.h>

#include <cerrno>
#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(StringPrintfTest, FormatsWithPositionalParameters) {
  EXPECT_EQ(PrintfToString("%s (%u)", "text", 2u), "text (2)");
  EXPECT_EQ(PrintfToString("%2$s %1$s", "world", "hello"), "hello world");
  EXPECT_EQ(PrintfToString("%08x", 0xabcu), "00000abc");
}

TEST(StringPrintfTest, FormatsTextsOnBothSidesOfTheStackBuffer) {
  // With its NUL, a text of 1,023 characters exactly fills the 1,024-byte stack buffer; from 1,024
  // on, another pass formats on the heap.
  for (const size_t length : {1023u, 1024u, 1025u, 100000u}) {
    const std::string text(length, 'x');
    EXPECT_EQ(PrintfToString("%s", text.c_str()), text) << length;
  }
}

TEST(StringPrintfTest, GivesUpOnTextsOf32MiBAndOnFormatErrors) {
  constexpr size_t kLimit = size_t{32} * 1024 * 1024;
  const std::string longest(kLimit - 1, 'x');
  EXPECT_EQ(PrintfToString("%s", longest.c_str()).size(), longest.size());
  // One character more makes 32 MiB, so with the NUL it passes the cap and nothing is appended.
  EXPECT_EQ(PrintfToString("%s%s", "y", longest.c_str()), "");
  std::string kept = "kept";
  va_list none{};
  AppendFormatted(&kept, "%1$s %s", none);  // Mixes positional and plain parameters.
  EXPECT_EQ(kept, "kept");
}

TEST(StringPrintfTest, AnswersTheNeededLengthWhenTheBufferIsShort) {
  char buffer[4] = "abc";
  auto format = [&](size_t size, const char* text, ...) {
    va_list arguments;
    va_start(arguments, text);
    const int result = FormatIntoBuffer(buffer, size, text, arguments);
    va_end(arguments);
    return result;
  };
  EXPECT_EQ(format(sizeof(buffer), "%s", "abcdef"), 6);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(format(sizeof(buffer), "%s", "ab"), 2);
  EXPECT_STREQ(buffer, "ab");
}

TEST(StringPrintfTest, LeavesErrnoAndTheLastErrorAsTheyWere) {
  // Ten characters stay on the stack; 5,000 take the heap path, whose allocation must not disturb
  // either error value.
  for (const size_t length : {10u, 5000u}) {
    const std::string text(length, 'x');
    SetLastError(ERROR_FILE_NOT_FOUND);
    errno = ERANGE;
    PrintfToString("%s", text.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << length;
    EXPECT_EQ(errno, ERANGE) << length;
  }
}

}  // namespace
}  // namespace base
