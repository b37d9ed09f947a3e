#include "vek/base/port/thread_local_storage.h"

#include <thread>

#include "gtest/gtest.h"

namespace vek::port {
namespace {

TEST(ThreadLocalStorageTest, GivesEachThreadItsOwnPointer) {
  const ThreadLocalStorageKey key = CreateThreadLocalStorageKey();
  ASSERT_NE(key, kInvalidThreadLocalStorageKey);
  EXPECT_EQ(GetThreadLocalStoragePointer(key), nullptr);

  int mine = 0;
  ASSERT_TRUE(SetThreadLocalStoragePointer(key, &mine));
  std::thread([key] {
    EXPECT_EQ(GetThreadLocalStoragePointer(key), nullptr);
    int theirs = 0;
    EXPECT_TRUE(SetThreadLocalStoragePointer(key, &theirs));
    EXPECT_EQ(GetThreadLocalStoragePointer(key), &theirs);
  }).join();
  EXPECT_EQ(GetThreadLocalStoragePointer(key), &mine);
  EXPECT_TRUE(DeleteThreadLocalStorageKey(key));
}

TEST(ThreadLocalStorageTest, RefusesTheInvalidKey) {
  int value = 0;
  EXPECT_FALSE(SetThreadLocalStoragePointer(kInvalidThreadLocalStorageKey, &value));
  EXPECT_EQ(GetThreadLocalStoragePointer(kInvalidThreadLocalStorageKey), nullptr);
  EXPECT_FALSE(DeleteThreadLocalStorageKey(kInvalidThreadLocalStorageKey));
}

}  // namespace
}  // namespace vek::port
