#include "crash_report/exception_guard.h"

#include <stdexcept>
#include <string>

#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

TEST(ExceptionGuardTest, PassesResultsThrough) {
  EXPECT_EQ(GuardedCall("export", [] { return 7; }), 7);
  int calls = 0;
  GuardedCallVoid("export", [&] { ++calls; });
  EXPECT_EQ(calls, 1);
}

TEST(ExceptionGuardTest, NamesAnEscapingExceptionAndLetsItGoOn) {
  testing::internal::CaptureStderr();
  EXPECT_THROW(
      GuardedCall("get_annotations", []() -> bool { throw std::length_error("too long"); }),
      std::length_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Faultwarden: exception in get_annotations: too long\n");

  testing::internal::CaptureStderr();
  EXPECT_THROW(GuardedCallVoid("dump_status", [] { throw 42; }), int);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Faultwarden: exception in dump_status\n");
}

}  // namespace
}  // namespace crash_reporter
