#include "vek/base/port/stack_trace.h"

#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "gtest/gtest.h"

namespace vek::port {
namespace {

// Three frames of our own below the capture, which the optimizer must keep.
[[gnu::noinline]] std::string Innermost(int depth) {
  StackTrace trace;
  volatile int keep_frame = depth;
  (void)keep_frame;
  return trace.ToString();
}
[[gnu::noinline]] std::string Middle(int depth) {
  std::string text = Innermost(depth + 1);
  volatile int keep_frame = depth;
  (void)keep_frame;
  return text;
}
[[gnu::noinline]] std::string Outermost() {
  std::string text = Middle(1);
  volatile int keep_frame = 0;
  (void)keep_frame;
  return text;
}

TEST(StackTraceTest, ListsTheCallersOneNumberedLineEach) {
  const std::string text = Outermost();
  ASSERT_TRUE(text.ends_with('\n')) << text;
  const std::vector<std::string> lines = absl::StrSplit(text.substr(0, text.size() - 1), '\n');
  ASSERT_GE(lines.size(), 3u) << text;
  for (size_t number = 0; number < lines.size(); ++number) {
    std::string_view line = lines[number];
    const std::string prefix = absl::StrCat("#", number, " pc ");
    ASSERT_TRUE(absl::ConsumePrefix(&line, prefix)) << line;
    const size_t address_end = line.find_first_not_of("0123456789abcdef");
    ASSERT_NE(address_end, 0u) << lines[number];
    ASSERT_NE(address_end, std::string_view::npos) << lines[number];
    line.remove_prefix(address_end);
    ASSERT_TRUE(absl::ConsumePrefix(&line, "  ")) << lines[number];
    if (!line.empty()) {
      EXPECT_TRUE(line.starts_with('(') && line.ends_with(')') && absl::StrContains(line, '+'))
          << lines[number];
    }
  }
}

TEST(StackTraceTest, KeepsOneSymbolSlotPerAddress) {
  StackTrace trace;
  EXPECT_FALSE(trace.addresses().empty());
  EXPECT_LE(trace.addresses().size(), StackTrace::kMaxFrames);
  EXPECT_EQ(trace.GetSymbols().size(), trace.addresses().size());
}

}  // namespace
}  // namespace vek::port
