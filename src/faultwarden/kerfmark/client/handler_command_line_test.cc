/*
 * Checks the quoting of single arguments, the order and omission of switches, the conversion to
 * UTF-16 and the detection of rundll32. Command lines are compared as whole strings, so a stray
 * space or quote fails a test.
 */
#include "kerfmark/client/handler_command_line.h"

#include <string>

#include "gtest/gtest.h"
#include "mini_ostrivel/base/file_path.h"

namespace kerfmark {
namespace {

TEST(AppendQuotedArgumentTest, QuotesAndEscapesOnlyWhatTheRuntimeWouldSplit) {
  // The literals escape each backslash once more. The sixth argument is really a\"b, with one
  // backslash, and its result has three before the quote; the last ends in two backslashes, which
  // become four before the closing quote.
  const struct {
    std::wstring argument, appended;
  } kCases[] = {
      {L"plain", L"plain"},
      {L"back\\slash", L"back\\slash"},
      {L"", L"\"\""},
      {L"C:\\Program Files\\x\\", L"\"C:\\Program Files\\x\\\\\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"a\\\"b", L"\"a\\\\\\\"b\""},
      {L"tab\there", L"\"tab\there\""},
      {L"line\nfeed", L"\"line\nfeed\""},
      {L"vertical\vtab", L"\"vertical\vtab\""},
      {L"two  \\\\", L"\"two  \\\\\\\\\""},
  };
  // Each case runs on an empty line and on one that holds text, since the separating space depends
  // on that alone.
  for (const auto& [argument, appended] : kCases) {
    std::wstring alone;
    AppendQuotedArgument(argument, &alone);
    EXPECT_EQ(alone, appended);
    std::wstring after = L"first";
    AppendQuotedArgument(argument, &after);
    EXPECT_EQ(after, L"first " + appended);
  }
}

TEST(HandlerCommandLineTest, ListsTheSwitchesInOrderAndLeavesOutEmptyOnes) {
  // The annotations are given as ver, prod and come out as prod, ver because the map sorts its
  // keys, while the attachments stay in the order z, a.
  const std::wstring line = HandlerCommandLine(
      base::FilePath(L"C:\\my app\\handler.exe"), base::FilePath(L"C:\\db"), base::FilePath(),
      "https://crash.example/cr/report?x=1", {{"ver", "1.0"}, {"prod", "a b"}}, {"--no-rate-limit"},
      {base::FilePath(L"C:\\z.log"), base::FilePath(L"C:\\a.log")});
  EXPECT_EQ(line,
            L"\"C:\\my app\\handler.exe\" --no-rate-limit --database=C:\\db "
            L"--url=https://crash.example/cr/report?x=1 \"--annotation=prod=a b\" "
            L"--annotation=ver=1.0 --attachment=C:\\z.log --attachment=C:\\a.log");

  EXPECT_EQ(HandlerCommandLine(base::FilePath(L"h.exe"), base::FilePath(), base::FilePath(L"m"), "",
                               {}, {}, {}),
            L"h.exe --metrics-dir=m");
}

TEST(HandlerCommandLineTest, CarriesAnnotationsAsUtf16) {
  // The two UTF-8 bytes C3 A9 encode the one character U+00E9.
  EXPECT_EQ(HandlerCommandLine(base::FilePath(L"h"), base::FilePath(), base::FilePath(), "",
                               {{"k", "\xC3\xA9"}}, {}, {}),
            L"h --annotation=k=\u00E9");
}

TEST(StartsWithoutApplicationNameTest, OnlyForRundll32InAnyCase) {
  // The 11-character name is refused by the length check, and the .bak path because the name is
  // not at its end.
  const struct {
    const wchar_t* handler;
    bool without;
  } kCases[] = {
      {L"C:\\Windows\\System32\\RUNDLL32.EXE", true},
      {L"rundll32.exe", true},
      {L"C:\\x\\Rundll32.exe", true},
      {L"undll32.exe", false},  // 11 characters.
      {L"C:\\x\\handler.exe", false},
      {L"C:\\x\\rundll32.exe.bak", false},
  };
  for (const auto& [handler, without] : kCases) {
    EXPECT_EQ(StartsWithoutApplicationName(base::FilePath(handler)), without) << handler;
  }
}

}  // namespace
}  // namespace kerfmark
