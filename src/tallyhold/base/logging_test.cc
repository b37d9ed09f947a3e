/*
 * Exercises the logging hooks in two ways: by direct calls with chosen severities, paths and
 * buffers, and through the internal and raw logging macros, which reach the hooks because the
 * logging library installs them at load. Paths that end the process run inside death tests, so
 * that the other tests carry on.
 */
#include "base/logging.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include "absl/base/internal/raw_logging.h"
#include "absl/base/log_severity.h"
#include "absl/log/globals.h"
#include "absl/log/internal/globals.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "base/captured_log.h"
#include "base/examine_stack.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

TEST(InternalLogHookTest, LogsEachMessageAtASeverityInRange) {
  // Severity 3 is absent because it logs at FATAL, which would end the test process. 7 lies above
  // kFatal, and InRange turns it into ERROR.
  const struct {
    int given;
    absl::LogSeverity logged;
  } kCases[] = {
      {-1, absl::LogSeverity::kInfo},   {0, absl::LogSeverity::kInfo},
      {1, absl::LogSeverity::kWarning}, {2, absl::LogSeverity::kError},
      {7, absl::LogSeverity::kError},
  };
  for (const auto& [given, logged] : kCases) {
    // A new sink for each case, so that the size check sees just this case's line.
    CapturedLog sink;
    InternalLogHook(static_cast<absl::LogSeverity>(given), "dir/inner.cc", 42,
                    absl::StrCat("message ", given));
    ASSERT_EQ(sink.lines().size(), 1) << given;
    const CapturedLog::Line line = sink.lines()[0];
    EXPECT_EQ(line.severity, logged) << given;
    EXPECT_EQ(line.file, "dir/inner.cc");
    EXPECT_EQ(line.line, 42);
    EXPECT_EQ(line.text, absl::StrCat("message ", given));
  }
}

TEST(InternalLogHookTest, ReceivesTheDependenciesMessages) {
  CapturedLog sink;
  ABSL_INTERNAL_LOG(WARNING, "from within");
  ASSERT_EQ(sink.lines().size(), 1);
  EXPECT_EQ(sink.lines()[0].text, "from within");
  EXPECT_EQ(sink.lines()[0].severity, absl::LogSeverity::kWarning);
}

TEST(RawLogPrefixHookTest, WritesThePrefixWithTheBaseName) {
  // The last separator is a slash in the first name and a backslash in the second, and the third
  // has none; all three must come out as d.cc.
  for (const char* file : {"a/b\\c/d.cc", "a\\b/c\\d.cc", "d.cc"}) {
    char buffer[200];
    char* position = buffer;
    int size = sizeof(buffer);
    ASSERT_TRUE(RawLogPrefixHook(absl::LogSeverity::kInfo, file, 12, &position, &size));
    // The hook moved position past what it wrote, so the two pointers bound the prefix and no
    // terminating null is needed.
    const std::string prefix(buffer, position);
    EXPECT_EQ(size, static_cast<int>(sizeof(buffer) - prefix.size()));
    EXPECT_TRUE(absl::StartsWith(prefix, "I")) << prefix;
    EXPECT_THAT(prefix, EndsWith(" d.cc:12] RAW: "));
  }
}

TEST(RawLogPrefixHookTest, SuppressesLinesBelowTheMinimumLevel) {
  // Scoped, so that the minimum level returns to its former value for later tests. The hook
  // compares against it before it touches the buffer, which is why position and size must stay as
  // they were.
  const absl::log_internal::ScopedMinLogLevel warnings_only(absl::LogSeverityAtLeast::kWarning);
  char buffer[200];
  char* position = buffer;
  int size = sizeof(buffer);
  EXPECT_FALSE(RawLogPrefixHook(absl::LogSeverity::kInfo, "d.cc", 12, &position, &size));
  EXPECT_EQ(position, buffer);
  EXPECT_EQ(size, sizeof(buffer));
}

TEST(RawLogHooksTest, PrefixRawLinesAndDumpTheStackBeforeAborting) {
  testing::internal::CaptureStderr();
  // INFO gets through because the load-time setup lowered the standard-error threshold to INFO;
  // under a higher one the hook would return false for this line.
  ABSL_RAW_LOG(INFO, "raw %d", 7);
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_THAT(written, HasSubstr(" logging_test.cc:"));
  EXPECT_THAT(written, HasSubstr("] RAW: raw 7"));

  // The message does not contain this pattern, so a match has to come from the stack dump.
  EXPECT_DEATH(ABSL_RAW_LOG(FATAL, "fatal"), "    @ ");
}

TEST(RawLogHooksTest, TellTheFailureHandlerThatTheStackIsOutAlready) {
  // Stands in for the failure handler, which reads the setting when the abort reaches it.
  const auto failure_handler = [](int) {
    WriteToStandardError(
        absl::log_internal::SuppressSigabortTrace() ? "trace suppressed\n" : "trace wanted\n",
        nullptr);
    // Ends the child at once, without exit handlers or static destructors, and with the nonzero
    // status that EXPECT_DEATH requires.
    std::_Exit(1);
  };
  // The handler is set inside the statement, so only the child process that dies has it.
  EXPECT_DEATH(
      {
        std::signal(SIGABRT, failure_handler);
        ABSL_RAW_LOG(FATAL, "fatal");
      },
      "trace suppressed");
}

}  // namespace
}  // namespace base
