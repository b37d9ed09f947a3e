#include "vek/base/logger.h"

#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"

namespace vek::base {
namespace {

TEST(LoggerTest, WritesTheSourceBeforeTheMessage) {
  testing::internal::CaptureStderr();
  const int line = __LINE__ + 1;
  VEK_LOG(WARNING) << "Network error: " << 401;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            absl::StrCat("WARNING [", __FILE__, ":", line, "] Network error: 401\n"));
}

TEST(LoggerTest, ChecksReadAsTheirNameAndExpression) {
  EXPECT_EQ(CheckMessage("CHECK", "x != 0") + "message",
            "CHECK failed: expression='x != 0' message");
}

TEST(LoggerDeathTest, FatalEntriesEndTheProcessWithTheStack) {
  // Patterns stay simple: some systems' death tests know no alternation or groups.
  EXPECT_DEATH(VEK_LOG(FATAL) << "gone", "FATAL \\[.*logger_test.cc:.*\\] gone\n");
  EXPECT_DEATH(VEK_LOG(FATAL) << "gone", "FATAL Dumping stack:\n#0 pc ");
  EXPECT_DEATH(VEK_CHECK(1 + 1 == 3) << "arithmetic",
               "CHECK failed: expression='1 \\+ 1 == 3' arithmetic");
  int* const null = nullptr;
  EXPECT_DEATH(VEK_CHECK_NOTNULL(null, "'null' Must be non NULL"),
               "CHECK_NOTNULL failed: expression=''null' Must be non NULL' ");
}

TEST(LoggerTest, PassesNonNullValuesThrough) {
  int value = 0;
  EXPECT_EQ(VEK_CHECK_NOTNULL(&value, "'value' Must be non NULL"), &value);
}

}  // namespace
}  // namespace vek::base
