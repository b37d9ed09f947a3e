/*
 * Stores a value on a short-lived thread and checks that the thread's exit runs the registered
 * destructor once. The destructor runs on the exiting thread, so it reports through atomics.
 */
#include <atomic>
#include <thread>

#include "base/per_thread.h"
#include "gtest/gtest.h"

namespace base {
namespace {

constexpr int kSlot = 17;

std::atomic<void*> destroyed{nullptr};
std::atomic<int> destructions{0};

void Record(void* value) {
  destroyed = value;
  ++destructions;
}

TEST(PerThreadWindowsTest, DestroysAThreadsValuesWhenItExits) {
  ASSERT_TRUE(SetPerThreadDestructor(kSlot, Record));
  int value = 0;
  std::thread([&value] {
    EXPECT_EQ(GetPerThreadValue(kSlot), nullptr);
    ASSERT_TRUE(SetPerThreadValue(kSlot, &value));
    EXPECT_EQ(GetPerThreadValue(kSlot), &value);
  }).join();
  // join returns once the thread has ended, and its exit callback has run by then.
  EXPECT_EQ(destroyed, &value);
  EXPECT_EQ(destructions, 1);

  // Another thread's values are its own, and a thread that stored none destroys none.
  EXPECT_EQ(GetPerThreadValue(kSlot), nullptr);
  std::thread([] { EXPECT_EQ(GetPerThreadValue(kSlot), nullptr); }).join();
  EXPECT_EQ(destructions, 1);
  ASSERT_TRUE(SetPerThreadDestructor(kSlot, nullptr));
}

}  // namespace
}  // namespace base
