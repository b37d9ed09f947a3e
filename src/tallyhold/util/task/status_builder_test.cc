/*
 * Checks both the status a builder converts to and the lines it logs, which the fixture captures.
 * Logging happens on conversion, so tests that want only the line still convert and discard the
 * result. The rate limits and verbose levels are state of the whole process: the tests of the
 * limits use places of their own, and the verbose test puts the level back.
 */
#include "util/task/status_builder.h"

#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/log/globals.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "absl/time/time.h"
#include "base/captured_log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/task/status.h"
#include "util/task/status_text.h"
#include "util/task/status_trace.h"

namespace util {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Line = base::CapturedLog::Line;

class StatusBuilderTest : public ::testing::Test {
 protected:
  base::CapturedLog logged_;
};

TEST_F(StatusBuilderTest, OfAnOkStatusYieldsOkAndLogsNothing) {
  StatusBuilder builder(absl::OkStatus());
  builder.LogError() << "dropped" << 5;
  EXPECT_TRUE(builder.ok());
  EXPECT_EQ(static_cast<absl::Status>(builder), absl::OkStatus());

  // LogError() on a temporary gives an rvalue, so this takes the consuming conversion. StatusOr
  // has no way to hold OK without a value, hence the error.
  const absl::StatusOr<int> value = StatusBuilder(absl::OkStatus()).LogError();
  EXPECT_EQ(value.status(),
            absl::InternalError("An OK status is not a valid constructor argument to StatusOr<T>"));
  EXPECT_THAT(logged_.lines(), IsEmpty());
}

TEST_F(StatusBuilderTest, PrependsLogsOnceAndAddsItsPlace) {
  // Taken here and passed in, so that the expected file and line are known exactly.
  const SourceLocation here = SourceLocation::current();
  const absl::Status status =
      StatusBuilder(absl::InvalidArgumentError("M"), here).LogError().SetPrepend() << "T: ";

  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "T: M");
  EXPECT_EQ(SourceLocations(status),
            (std::vector<TracedLocation>{{here.file_name(), here.line()}}));
  const std::vector<Line> lines = logged_.lines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].severity, absl::LogSeverity::kError);
  EXPECT_EQ(lines[0].file, here.file_name());
  EXPECT_EQ(lines[0].line, here.line());
  EXPECT_EQ(lines[0].text, "INVALID_ARGUMENT: T: M");
}

TEST_F(StatusBuilderTest, JoinsTheTextAsItsStyleSays) {
  const struct {
    StatusBuilder builder;
    std::string message;
  } kCases[] = {
      {StatusBuilder(absl::AbortedError("M")) << "T" << 42, "M; T42"},
      {StatusBuilder(absl::AbortedError("")) << "T", "T"},
      {StatusBuilder(absl::AbortedError("M")).SetAppend() << "T", "MT"},
      {StatusBuilder(absl::AbortedError("M")).SetPrepend() << "T", "TM"},
      {StatusBuilder(absl::AbortedError("M")).SetPrepend(), "M"},
  };
  for (const auto& [builder, message] : kCases) {
    // `builder` is const here, so this runs the conversion that works on a copy.
    const absl::Status status = builder;
    EXPECT_EQ(status.code(), absl::StatusCode::kAborted);
    EXPECT_EQ(status.message(), message);
  }
  EXPECT_THAT(logged_.lines(), IsEmpty());
}

TEST_F(StatusBuilderTest, KeepsTheErrorSpaceWhenItJoins) {
  const absl::Status posix = MakeErrorSpaceStatus(PosixErrorSpace(), 2, "M");
  // The default style joins through AnnotateStatus and SetAppend through StatusWithNewMessage; the
  // space has to survive both.
  for (const absl::Status& status : {absl::Status(StatusBuilder(posix) << "T"),
                                     absl::Status(StatusBuilder(posix).SetAppend() << "T")}) {
    EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
    EXPECT_EQ(GetErrorSpaceAndCode(status).space, "util::PosixErrorSpace");
    EXPECT_EQ(GetErrorSpaceAndCode(status).code, 2);
  }
}

TEST_F(StatusBuilderTest, AddsItsPlaceOnlyToAStatusWithAMessageOrPayloads) {
  const absl::Status message = StatusBuilder(absl::DataLossError("M"));
  EXPECT_EQ(message.message(), "M");
  EXPECT_EQ(SourceLocations(message).size(), 1);

  const absl::Status code_only = StatusBuilder(absl::DataLossError(""));
  // Statuses compare by code, message and payloads, so a place stored in `code_only` would make
  // the two differ.
  EXPECT_EQ(code_only, absl::DataLossError(""));
}

TEST_F(StatusBuilderTest, ConvertsAsOftenAsAskedUnlessConsumed) {
  StatusBuilder builder = StatusBuilder(absl::AbortedError("M")) << "T";
  const absl::Status first = builder;
  const absl::Status second = builder;
  // Equal in their payloads too, as both conversions add the same place.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.message(), "M; T");

  const absl::StatusOr<int> consumed = std::move(builder);
  EXPECT_EQ(consumed.status(), first);
  // The conversion above took the Rep, which leaves the builder as one of an OK status.
  EXPECT_EQ(static_cast<absl::Status>(std::move(builder)), absl::OkStatus());  // NOLINT
}

// The builder is made at one spot, so all calls share one count. A call from another test would
// shift which of them log.
absl::Status FinishEveryThird(int i) {
  return StatusBuilder(absl::AbortedError("M")).LogEveryN(absl::LogSeverity::kWarning, 3) << i;
}

// `place` is both the message and the file name, and the line is 1 for each, so the pointer alone
// tells the places apart.
absl::Status FinishEveryTenSeconds(const char* place) {
  return StatusBuilder(absl::AbortedError(place), SourceLocation(1, place))
      .LogEvery(absl::LogSeverity::kWarning, absl::Seconds(10));
}

TEST_F(StatusBuilderTest, LimitsHowOftenOnePlaceLogs) {
  // The counts before the calls are 0 to 4. Of these 0 and 3 are divisible by 3, so the calls with
  // 1 and 4 log.
  for (int i = 1; i <= 5; ++i) (void)FinishEveryThird(i);
  EXPECT_THAT(logged_.texts(), ElementsAre("ABORTED: M; 1", "ABORTED: M; 4"));

  // Static, because the table of times keeps these pointers after the test has ended.
  static const char kOne[] = "one.cc";
  static const char kOther[] = "other.cc";
  (void)FinishEveryTenSeconds(kOne);
  (void)FinishEveryTenSeconds(kOne);
  (void)FinishEveryTenSeconds(kOther);
  // The second kOne comes within ten seconds of the first and is dropped; kOther has an entry of
  // its own and logs at once.
  EXPECT_THAT(logged_.texts(), ElementsAre("ABORTED: M; 1", "ABORTED: M; 4", "ABORTED: one.cc",
                                           "ABORTED: other.cc"));
}

TEST_F(StatusBuilderTest, LogsVerboselyOnlyWhenItsFileAsksForIt) {
  (void)absl::Status(StatusBuilder(absl::AbortedError("quiet")).VLog(2));
  // The "quiet" builder has already created this file's site, so the new level must reach an
  // existing site. The name to match is the file's base name without its extension.
  const int previous = absl::SetVLogLevel("status_builder_test", 2);
  (void)absl::Status(StatusBuilder(absl::AbortedError("loud")).VLog(2));
  absl::SetVLogLevel("status_builder_test", previous);

  const std::vector<Line> lines = logged_.lines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].text, "ABORTED: loud");
  EXPECT_EQ(lines[0].severity, absl::LogSeverity::kInfo);
  EXPECT_EQ(lines[0].verbosity, 2);
}

TEST_F(StatusBuilderTest, SendsToASinkAlsoOrOnly) {
  base::CapturedLog sink(/*everything=*/false);
  (void)absl::Status(StatusBuilder(absl::AbortedError("also")).LogError().AlsoOutputToSink(&sink));
  (void)absl::Status(StatusBuilder(absl::AbortedError("only")).LogError().OnlyOutputToSink(&sink));
  ASSERT_EQ(sink.lines().size(), 2);
  EXPECT_EQ(sink.lines()[1].text, "ABORTED: only");
  // The sink got both lines, the ordinary log only the one sent with AlsoOutputToSink.
  EXPECT_THAT(logged_.texts(), ElementsAre("ABORTED: also"));
}

TEST_F(StatusBuilderTest, ShowsPlacesAndTheStackInItsLine) {
  absl::Status passed = absl::AbortedError("M");
  AddSourceLocation(&passed, SourceLocation(3, "inner.cc"));
  (void)absl::Status(StatusBuilder(passed).Log(absl::LogSeverity::kWarning).LogStackTrace());
  const std::vector<Line> lines = logged_.lines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].severity, absl::LogSeverity::kWarning);
  // The trace lists inner.cc:3, added beforehand, but not the builder's own place, which is added
  // after logging. Only the start is compared, since the stack's addresses vary.
  EXPECT_TRUE(absl::StartsWith(
      lines[0].text,
      "ABORTED: M\n=== Source Location Trace: ===\ninner.cc:3\nStack trace:\n    @ "))
      << lines[0].text;
}

}  // namespace
}  // namespace util
