#include "crash_report/address_range_bag.h"

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_ostrivel/base/log_capture.h"

namespace kerfmark {
namespace {

using ::testing::HasSubstr;

int Used(const TSimpleAddressRangeBag& bag) {
  int used = 0;
  for (size_t i = 0; i < TSimpleAddressRangeBag::kEntries; ++i) {
    used += bag.entry(i).base != 0 || bag.entry(i).size != 0;
  }
  return used;
}

TEST(AddressRangeBagTest, ARangeAddedTwiceTakesTwoEntriesAndLeavesOneAtATime) {
  TSimpleAddressRangeBag bag;
  ASSERT_TRUE(bag.Insert({0x1000, 16}));
  ASSERT_TRUE(bag.Insert({0x2000, 8}));
  ASSERT_TRUE(bag.Insert({0x1000, 16}));
  EXPECT_EQ(Used(bag), 3);
  EXPECT_TRUE(bag.Remove({0x1000, 16}));
  EXPECT_EQ(bag.entry(0).base, 0u);
  EXPECT_EQ(bag.entry(2).base, 0x1000u);
  EXPECT_FALSE(bag.Remove({0x2000, 16})) << "base and size must both match";
  EXPECT_EQ(Used(bag), 2);
}

TEST(AddressRangeBagTest, RefusesWhatWouldReadAsFreeOrWrapPastTheTop) {
  constexpr uint64_t kTop = UINT64_MAX;
  const CheckedRange<uint64_t> kRefused[] = {{0, 0}, {kTop, 1}, {kTop - 15, 16}, {1, kTop}};
  const CheckedRange<uint64_t> kAccepted[] = {{kTop - 16, 16}, {kTop, 0}, {0, 1}, {0x1000, 0}};
  logging::LogCapture log;
  TSimpleAddressRangeBag bag;
  for (const CheckedRange<uint64_t>& range : kRefused) {
    EXPECT_FALSE(bag.Insert(range)) << range.base << " " << range.size;
    EXPECT_THAT(log.Take(), HasSubstr("] invalid range to insert\n"));
  }
  EXPECT_EQ(Used(bag), 0);
  EXPECT_FALSE(bag.Remove({0, 0}));
  EXPECT_THAT(log.Take(), HasSubstr("] did not find range to remove\n"));
  for (const CheckedRange<uint64_t>& range : kAccepted) {
    EXPECT_TRUE(bag.Insert(range)) << range.base << " " << range.size;
  }
  EXPECT_EQ(Used(bag), 4);
  for (const CheckedRange<uint64_t>& range : kAccepted) EXPECT_TRUE(bag.Remove(range));
  EXPECT_EQ(Used(bag), 0);
}

TEST(AddressRangeBagTest, AFullBagRefusesAndSaysSo) {
  logging::LogCapture log;
  TSimpleAddressRangeBag bag;
  for (uint64_t i = 1; i <= 64; ++i) ASSERT_TRUE(bag.Insert({i * 0x1000, 1}));
  EXPECT_EQ(log.Take(), "");
  EXPECT_FALSE(bag.Insert({0x99000, 1}));
  EXPECT_THAT(log.Take(), HasSubstr("no space available to insert range"));
  EXPECT_FALSE(bag.Remove({0x99000, 1}));
  const std::string logged = log.Take();
  EXPECT_THAT(logged, HasSubstr("did not find range to remove"));
  EXPECT_EQ(Used(bag), 64);
}

}  // namespace
}  // namespace kerfmark
