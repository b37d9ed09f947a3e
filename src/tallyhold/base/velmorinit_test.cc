/*
 * Checks run order, single execution and the two registration errors on local registries, which
 * leaves the global one untouched. Step bodies are plain function pointers and cannot capture, so
 * they record into the global ran, which the tests that use it clear first.
 */
#include "base/velmorinit.h"

#include <vector>

#include "base/captured_log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::ElementsAre;

std::vector<int> ran;

TEST(InitializerRegistryTest, RunsEachStepOfATypeOnceInNameOrder) {
  ran.clear();
  InitializerRegistry registry;
  // Registered before "a", so that the expected order can only come from sorting by name.
  registry.Register("module", "b", [] { ran.push_back(2); });
  registry.Register("module", "a", [] { ran.push_back(1); });
  registry.Register("other", "c", [] { ran.push_back(3); });
  EXPECT_TRUE(registry.IsRegistered("module", "a"));
  EXPECT_FALSE(registry.IsRegistered("other", "a"));

  registry.Run("module");
  registry.Run("module");
  EXPECT_THAT(ran, ElementsAre(1, 2));
}

TEST(InitializerRegistryTest, LogsAStepRegisteredAfterItsTypeRanAndStillRunsIt) {
  ran.clear();
  InitializerRegistry registry;
  // No step exists yet, but the run still marks the type as executed.
  registry.Run("module");
  {
    const CapturedLog log;
    registry.Register("module", "late", [] { ran.push_back(4); });
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0].text,
              "Registering initializer 'late' too late: some initializers of type 'module' have "
              "executed");
  }
  registry.Run("module");
  EXPECT_THAT(ran, ElementsAre(4));
}

TEST(InitializerRegistryDeathTest, EndsTheProcessForASecondStepOfOneName) {
  InitializerRegistry registry;
  // Outside the death statement, so that the death must come from the second registration.
  registry.Register("module", "twice", [] {});
  EXPECT_DEATH(registry.Register("module", "twice", [] {}),
               "There is more than one initializer with name 'twice\n");
}

}  // namespace
}  // namespace base
