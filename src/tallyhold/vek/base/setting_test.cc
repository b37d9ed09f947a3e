/*
 * Tests how bool and double settings parse and print, and how the process-wide registry groups
 * them, passes on their changes and settles a clash of names. Settings enter the registry when
 * constructed and leave it when destroyed, which the tests observe through Registry(). The
 * registry is shared by the tests, so each test uses setting names of its own.
 */
#include "vek/base/setting.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vek/base/setting_manager.h"

namespace vek::base {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

SettingData& Registry() { return SettingManager::GetInstance()->data(); }

TEST(SettingTest, BoolAcceptsOnlyTheTwoWords) {
  Setting<bool> setting("/test/bool/flag", false);
  EXPECT_EQ(setting.type_descriptor(), "bool");
  int notified = 0;
  setting.RegisterListener("test", [&](SettingBase* changed) {
    EXPECT_EQ(changed, &setting);
    ++notified;
  });

  // Case matters, numbers do not stand for a bool, and blank text holds no word. A refused text
  // neither changes the value nor calls the listener.
  for (const char* refused : {"TRUE", "1", "True", "", "  "}) {
    EXPECT_FALSE(setting.FromString(refused)) << refused;
  }
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(setting.ToString(), "false");

  // Leading blanks are skipped, and what follows the word is ignored.
  EXPECT_TRUE(setting.FromString(" true and more"));
  EXPECT_TRUE(setting.value());
  EXPECT_EQ(setting.ToString(), "true");
  EXPECT_EQ(notified, 1);
}

TEST(SettingTest, DoubleShowsTwelveDigits) {
  // Twelve significant digits, so 3.14159265358979 is rounded to 3.14159265359. Parsing stops at
  // the first character that does not fit: " 0.25x" gives 0.25.
  const struct {
    std::string_view text, shown;
  } kCases[] = {
      {"0.1", "0.1"},
      {"3.14159265358979", "3.14159265359"},
      {" 0.25x", "0.25"},
      {"0", "0"},
  };
  Setting<double> setting("/test/double/value", 0.5, "Fail if randf() < value.");
  EXPECT_EQ(setting.ToString(), "0.5");
  EXPECT_EQ(setting.documentation(), "Fail if randf() < value.");
  EXPECT_EQ(setting.type_descriptor(), "");
  for (const auto& [text, shown] : kCases) {
    EXPECT_TRUE(setting.FromString(std::string(text))) << text;
    EXPECT_EQ(setting.ToString(), shown) << text;
  }
  EXPECT_FALSE(setting.FromString("half"));
  // Still the 0 from the last case, since a refused text leaves the value alone.
  EXPECT_EQ(setting.value(), 0.0);
}

TEST(SettingTest, JoinsEveryGroupAboveItsLeaf) {
  EXPECT_THAT(SettingData::GroupNames("/vek/net/AbstractNetworkManager/log_requests"),
              ElementsAre("vek", "vek/net", "vek/net/AbstractNetworkManager"));
  // Repeated and trailing slashes make no components, so "c" is still the leaf and gives no group.
  EXPECT_THAT(SettingData::GroupNames("//a//b/c/"), ElementsAre("a", "a/b"));
  EXPECT_THAT(SettingData::GroupNames("x"), ElementsAre("x"));

  {
    const Setting<bool> setting("/groups/a/b/c", false);
    // Shares its first letters with the group "groups" but is not in it: groups go by whole
    // components.
    const Setting<bool> single("groups_x", false);
    EXPECT_THAT(Registry().SettingsInGroup("groups"), ElementsAre("/groups/a/b/c"));
    EXPECT_THAT(Registry().SettingsInGroup("groups/a/b"), ElementsAre("/groups/a/b/c"));
    EXPECT_THAT(Registry().SettingsInGroup("groups_x"), ElementsAre("groups_x"));
  }
  // Both settings were destroyed with the block, which took them out of their groups.
  EXPECT_THAT(Registry().SettingsInGroup("groups/a"), IsEmpty());
}

TEST(SettingTest, TellsTheGroupsOfAChangedSetting) {
  Setting<double> setting("/notify/inner/value", 0);
  std::vector<std::string> heard;
  Registry().AddGroupListener("notify", "outer", [&](SettingBase* changed) {
    heard.push_back("notify " + changed->ToString());
  });
  Registry().AddGroupListener("notify/inner", "inner", [&](SettingBase* changed) {
    heard.push_back("inner " + changed->ToString());
  });
  EXPECT_TRUE(setting.FromString("2"));
  EXPECT_FALSE(setting.FromString("nothing"));
  // The outer group hears first, and the refused text adds nothing.
  EXPECT_THAT(heard, ElementsAre("notify 2", "inner 2"));
}

TEST(SettingTest, ANewerSettingKeepsTheNameWhenTheOlderGoes) {
  testing::internal::CaptureStderr();
  // Held by pointer, so that it can be destroyed while the newer one lives.
  auto older = std::make_unique<Setting<bool>>("/duplicate/flag", false);
  const Setting<bool> newer("/duplicate/flag", true);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr(
                  "] Duplicate setting named '/duplicate/flag' registered in SettingManager\n"));
  older.reset();
  EXPECT_THAT(Registry().SettingsInGroup("duplicate"), UnorderedElementsAre("/duplicate/flag"));
  // The index compares pointers, so the older setting's destructor leaves the newer one's entry in
  // place.
  EXPECT_EQ(Registry().Find("/duplicate/flag"), &newer);

  std::vector<SettingBase*> heard;
  Registry().AddGroupListener("duplicate", "test",
                              [&](SettingBase* changed) { heard.push_back(changed); });
  Setting<bool>& still_registered = const_cast<Setting<bool>&>(newer);
  EXPECT_TRUE(still_registered.FromString("false"));
  // The name's list of groups also survived the older setting, or the change would reach no group.
  EXPECT_THAT(heard, ElementsAre(&newer));
}

}  // namespace
}  // namespace vek::base
