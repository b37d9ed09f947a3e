#include "strings/ostringstream.h"

#include <iomanip>
#include <string>

#include "gtest/gtest.h"

namespace strings {
namespace {

TEST(OStringStreamTest, AppendsToTheTargetAsItIsWritten) {
  std::string target = "kept ";
  OStringStream stream(&target);
  stream << "count=" << 42;
  EXPECT_EQ(target, "kept count=42");
  stream << ' ' << std::setw(4) << std::setfill('0') << 7 << '\n';
  EXPECT_EQ(target, "kept count=42 0007\n");
  EXPECT_EQ(stream.str(), &target);
}

}  // namespace
}  // namespace strings
