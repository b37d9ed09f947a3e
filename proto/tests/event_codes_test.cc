// The event codes are the vocabulary between the processes that report and the readers of the
// uploads, so their numbers, order and options are checked against the published list.

#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "zorv/games/tesselwick/logging/event_codes.pb.h"

namespace tesselwick::logging {
namespace {

using ::google::protobuf::EnumDescriptor;
using ::google::protobuf::EnumValueDescriptor;

// Reads the generated descriptor of the enum, so the tests see the compiled schema itself, with
// names, declaration order, reserved ranges and options, and not only the C++ constants.
const EnumDescriptor& Codes() { return *TesselwickEventCode_descriptor(); }

// Both ends of a pair are included, so {{50000, 50000}, {50004, 50011}} gives 1 + 8 = 9 numbers. A
// pair whose first number is above its last adds nothing, and overlapping pairs collapse in the
// set, so a slip in a list shows only in its size.
std::set<int> Numbers(std::initializer_list<std::pair<int, int>> ranges) {
  std::set<int> numbers;
  for (auto [first, last] : ranges) {
    for (int number = first; number <= last; ++number) numbers.insert(number);
  }
  return numbers;
}

// UNKNOWN_EVENT_CODE and the first value of each block hold a place and mean nothing.
bool IsPlaceholder(const EnumValueDescriptor& value) {
  // Nine values match: number 0 and the first value of the eight blocks other than RECORDER_. That
  // leaves 450 - 9 = 441 codes that need a description.
  return value.number() == UNKNOWN_EVENT_CODE ||
         std::string_view(value.name()).ends_with("_RESERVED");
}

TEST(EventCodesTest, FillTheirBlocks) {
  const struct {
    std::string_view prefix;
    std::set<int> numbers;
  } kBlocks[] = {
      {"RECORDER_", Numbers({{1, 7}})},
      {"EMULATOR_", Numbers({{10000, 10047}})},
      {"QHV_", Numbers({{20000, 20015}})},
      {"QHS_", Numbers({{30000, 30270}})},
      {"GUEST_", Numbers({{40000, 40022}})},
      {"HYPERVISOR_", Numbers({{50000, 50000}, {50004, 50011}})},
      {"ZQ_", Numbers({{60000, 60029}, {61001, 61013}})},
      {"DEVELOPER_EDITION_", Numbers({{70000, 70007}})},
      {"INSTALLER_", Numbers({{80000, 80023}})},
  };
  // Number 0 belongs to no block, so it is counted here. The blocks add 7 + 48 + 16 + 271 + 23 + 9
  // + 43 + 8 + 24 = 449, which makes 450.
  size_t values = 1;  // UNKNOWN_EVENT_CODE
  for (const auto& [prefix, numbers] : kBlocks) {
    values += numbers.size();
    for (int number : numbers) {
      const EnumValueDescriptor* value = Codes().FindValueByNumber(number);
      // Has to be fatal, because the name is read through this pointer next, and the lookup of the
      // block's first number below relies on it having been found.
      ASSERT_NE(value, nullptr) << number;
      EXPECT_TRUE(std::string_view(value->name()).starts_with(prefix)) << value->name();
    }
    // The recorder's block starts at 1 with a real code, so it has no placeholder. For the others
    // the set is sorted, so begin() is the lowest number of the block.
    if (prefix != "RECORDER_") {
      EXPECT_EQ(Codes().FindValueByNumber(*numbers.begin())->name(),
                std::string(prefix) + "RESERVED");
    }
  }
  // The loop above proves only that the listed numbers exist. Equal totals also rule out a value
  // outside the blocks and a second name for a listed number, since value_count() counts aliases
  // too. A new code therefore needs its block's range and both totals changed.
  EXPECT_EQ(Codes().value_count(), 450);
  EXPECT_EQ(values, 450u);
  EXPECT_EQ(Codes().FindValueByNumber(0)->name(), "UNKNOWN_EVENT_CODE");
}

TEST(EventCodesTest, ReserveOnlyTheRetiredHypervisorNumbers) {
  ASSERT_EQ(Codes().reserved_range_count(), 3);
  for (int i = 0; i < 3; ++i) {
    // The end of an enum's reserved range is inclusive, unlike that of a message, so a single
    // number has equal start and end.
    EXPECT_EQ(Codes().reserved_range(i)->start, 50001 + i);
    EXPECT_EQ(Codes().reserved_range(i)->end, 50001 + i);
  }
  // 60030 lies in the gap between the two ZQ_ ranges: it is unused but not reserved.
  EXPECT_EQ(Codes().FindValueByNumber(60030), nullptr);
  EXPECT_FALSE(Codes().IsReservedNumber(60030));
}

// Names that look like slips but are the published ones, and the codes that the recorder itself
// refers to.
TEST(EventCodesTest, KeepTheirPublishedNamesAndOrder) {
  const struct {
    std::string_view name;
    int number;
  } kCases[] = {
      {"RECORDER_INSTANCE_CREATED", 1},
      {"RECORDER_RATE_LIMIT_EXCEEDED", 3},
      {"RECORDER_UNFINISHED_DURATION_EVENT", 4},
      {"RECORDER_EVENTS_REMAINING_ON_SHUTDOWN", 5},
      {"RECORDER_ACCESS_BEFORE_INITIALIZATION", 6},
      {"RECORDER_INITIALIZED_TWICE", 7},
      {"EMULATOR_MAIN_PROCESS_CPU_USAGE", 10001},
      {"EMULATOR_NETWORK_TX_RATE", 10005},
      {"EMULATOR_NETWORK_RX_RATE", 10006},
      {"EMULATOR_FRAME_TIME", 10008},
      {"QHS_INSTALL_GAME_DROPPED", 30053},
      {"QHS__DATA_WIPE_REPAIR_REINSTALL_GAMES_CLICKED", 30261},
      {"ZQ_ACTIVE_KELVAINE_ZONE_EXECUTION_IPC_LATENCY", 60019},
      {"ZQ_PASSIVE_KELVANE_ZONE_EXECUTION_IPC_LATENCY", 60021},
  };
  for (const auto& [name, number] : kCases) {
    const EnumValueDescriptor* value = Codes().FindValueByName(std::string(name));
    ASSERT_NE(value, nullptr) << name;
    EXPECT_EQ(value->number(), number) << name;
  }

  // index() is the position in the declaration, not the number: 30053 is declared between 30024
  // and 30025, and sorting the enum by number would break this.
  const EnumValueDescriptor* dropped = Codes().FindValueByNumber(30053);
  EXPECT_EQ(Codes().value(dropped->index() - 1)->number(), 30024);
  EXPECT_EQ(Codes().value(dropped->index() + 1)->number(), 30025);
}

TEST(EventCodesTest, FlagHowEachCodeIsLogged) {
  const std::set<int> kHistogram = Numbers({{10001, 10006}, {10008, 10008}});
  const std::set<int> kSummarized = {10013, 10014, 10019, 10020, 10022, 10023};
  const std::set<int> kMetric =
      Numbers({{20001, 20001}, {20005, 20005}, {30007, 30007}, {30027, 30028}, {30056, 30059},
               {30085, 30085}, {30095, 30099}, {30103, 30107}, {30111, 30111}, {30120, 30120},
               {30131, 30131}, {30163, 30163}, {30197, 30200}, {30227, 30227}, {30229, 30229},
               {30241, 30241}, {60001, 60029}, {61003, 61008}, {61013, 61013}, {70007, 70007},
               {80011, 80011}});
  // Guards the expected lists themselves: a mistyped range that changes the number of codes stops
  // the test before any option is compared.
  ASSERT_EQ(kHistogram.size(), 7u);
  ASSERT_EQ(kMetric.size(), 69u);

  for (int i = 0; i < Codes().value_count(); ++i) {
    const EnumValueDescriptor& value = *Codes().value(i);
    const auto& options = value.options();
    const struct {
      bool has, set, expected;
    } kFlags[] = {
        {options.HasExtension(histogram), options.GetExtension(histogram),
         kHistogram.contains(value.number())},
        {options.HasExtension(metric), options.GetExtension(metric),
         kMetric.contains(value.number())},
        {options.HasExtension(summarized), options.GetExtension(summarized),
         kSummarized.contains(value.number())},
    };
    // For 10001, say, the histogram row expects true twice, and the metric and summarized rows
    // expect false twice.
    for (const auto& [has, set, expected] : kFlags) {
      // A flag is either set to true or absent, never false.
      EXPECT_EQ(has, expected) << value.name();
      EXPECT_EQ(set, expected) << value.name();
    }
  }
}

TEST(EventCodesTest, DescribeEachCodeInASentenceOfItsOwn) {
  std::set<std::string> descriptions;
  for (int i = 0; i < Codes().value_count(); ++i) {
    const EnumValueDescriptor& value = *Codes().value(i);
    const auto& options = value.options();
    if (IsPlaceholder(value)) {
      // An absent option reads as the empty string, so this check is the one that tells a missing
      // description from one explicitly set to empty.
      EXPECT_FALSE(options.HasExtension(description)) << value.name();
      EXPECT_EQ(options.GetExtension(description), "") << value.name();
      continue;
    }
    const std::string& text = options.GetExtension(description);
    EXPECT_GE(text.size(), 24u) << value.name();
    EXPECT_LE(text.size(), 579u) << value.name();
    // The length checks above don't stop the test, so emptiness is tested again before front(),
    // which is undefined on an empty string.
    EXPECT_TRUE(!text.empty() && text.front() >= 'A' && text.front() <= 'Z') << value.name();
    EXPECT_TRUE(text.ends_with(".")) << value.name();
    // insert() reports false in second when an earlier code already has the same text.
    EXPECT_TRUE(descriptions.insert(text).second) << "shared description: " << value.name();
  }
  EXPECT_EQ(descriptions.size(), 441u);
}

}  // namespace
}  // namespace tesselwick::logging
