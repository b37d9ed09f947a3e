#include "mini_ostrivel/base/logging.h"

#include <windows.h>

#include <cstdint>
#include <iomanip>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

// The lambdas log through the macros, whose function name no line shows.
// NOLINTBEGIN(bugprone-lambda-function-name)
namespace logging {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// What the statement wrote to the standard error stream with the mask set to `mask`.
template <typename Statement>
std::string StderrOf(uint32_t mask, Statement statement) {
  SetLogDestination({mask});
  testing::internal::CaptureStderr();
  statement();
  std::string written = testing::internal::GetCapturedStderr();
  SetLogDestination({1});
  return written;
}

TEST(LoggingTest, WritesOnlyWhenTheMaskSelectsTheStandardErrorStream) {
  for (const uint32_t mask : {1u, 2u, 8u}) {
    EXPECT_EQ(StderrOf(mask, [] { MO_LOG(ERROR) << "hidden"; }), "") << mask;
  }
  for (const uint32_t mask : {4u, 6u}) {
    EXPECT_THAT(StderrOf(mask, [] { MO_LOG(ERROR) << "shown"; }), EndsWith("] shown\n")) << mask;
  }
}

TEST(LoggingTest, StartsTheLineWithProcessThreadTimeSeverityAndSource) {
  const std::string line = StderrOf(4, [] { MO_LOG(WARNING) << "text"; });
  const std::string ids = "\\[" + std::to_string(GetCurrentProcessId()) + ":" +
                          std::to_string(GetCurrentThreadId()) + ":";
  EXPECT_THAT(line, MatchesRegex(ids + "\\d\\d\\d\\d\\d\\d\\d\\d,\\d\\d\\d\\d\\d\\d\\."
                                       "\\d\\d\\d:WARNING logging_test.cc:\\d+\\] text\n"));
}

TEST(LoggingTest, NamesSeveritiesAndVerboseLevels) {
  const struct {
    LogSeverity severity;
    const char* name;
  } kCases[] = {{LOG_INFO, ":INFO "}, {LOG_ERROR_REPORT, ":ERROR_REPORT "}, {-2, ":VERBOSE2 "}};
  for (const auto& [severity, name] : kCases) {
    EXPECT_THAT(StderrOf(4, [severity] { LogMessage("f", "x.cc", 1, severity).stream() << "m"; }),
                HasSubstr(name));
  }
}

TEST(LoggingTest, LeavesTheCallersTextUnpadded) {
  EXPECT_THAT(StderrOf(4, [] { MO_LOG(ERROR) << std::setw(4) << 7 << "|" << std::setw(3) << 12; }),
              EndsWith("]    7| 12\n"));
}

TEST(LoggingTest, PrintsTheBaseNameOfTheSourceFile) {
  const struct {
    const char *path, *shown;
  } kCases[] = {{"module", " module:7] "}, {"x/y\\z", " z:7] "}, {"a\\b\\module", " module:7] "}};
  for (const auto& [path, shown] : kCases) {
    EXPECT_THAT(StderrOf(4, [path] { LogMessage("f", path, 7, LOG_ERROR).stream(); }),
                HasSubstr(shown));
  }
}

TEST(LoggingTest, AppendsTheErrorThatTheCallerPassedIn) {
  const std::string line = StderrOf(4, [] {
    Win32ErrorLogMessage message("f", "x.cc", 1, LOG_ERROR, ERROR_FILE_NOT_FOUND);
    SetLastError(ERROR_ACCESS_DENIED);  // As the message's own work might.
    message.stream() << "CreateFile C:\\x\\y.txt";
  });
  EXPECT_THAT(line, EndsWith("] CreateFile C:\\x\\y.txt: " + FormatSystemError(2) + "\n"));
  EXPECT_THAT(line, EndsWith(" (2)\n"));
  EXPECT_THAT(line, Not(HasSubstr("  (2)")));
}

TEST(LoggingTest, FormatsSystemErrorsAndTheirAbsence) {
  const std::string known = FormatSystemError(ERROR_FILE_NOT_FOUND);
  EXPECT_THAT(known, EndsWith(" (2)"));
  EXPECT_THAT(known, Not(HasSubstr("  (2)")));
  EXPECT_THAT(known, Not(StartsWith("Error ")));
  const std::string missing = FormatSystemError(0x2000FFFF);
  EXPECT_THAT(missing, MatchesRegex("Error \\d+ while retrieving error 536936447"));
  EXPECT_THAT(missing, Not(StartsWith("Error 0 ")));
}

TEST(LoggingTest, DescribesAFailedComparison) {
  std::string* text = FormatCheckOpFailure(uint32_t{3}, uint32_t{4000000000u}, "a == b");
  EXPECT_EQ(*text, "a == b (3 vs. 4000000000)");
  delete text;
}

TEST(LoggingDeathTest, EndsTheProcessOnAFailedCheck) {
  SetLogDestination({4});
  const uint32_t size = 3;
  EXPECT_DEATH(MO_CHECK_EQ(size, 4u), "Check failed: size == 4u \\(3 vs\\. 4\\)\\. \n");
  EXPECT_DEATH(MO_CHECK(size == 4), "FATAL logging_test.cc:\\d+\\] Check failed: size == 4\\. ");
  SetLogDestination({1});
}

}  // namespace
}  // namespace logging
// NOLINTEND(bugprone-lambda-function-name)
