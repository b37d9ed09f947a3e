#include "vek/base/port/thread_local_storage.h"

#include <atomic>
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

std::atomic<int*> g_exited_with = nullptr;
std::atomic<int> g_exits = 0;

void RememberExit(void* pointer) {
  g_exited_with = static_cast<int*>(pointer);
  ++g_exits;
}

TEST(ThreadLocalStorageTest, HandsAnEndingThreadsPointerToTheExitFunction) {
  const ThreadLocalStorageKey key = CreateThreadLocalStorageKey(&RememberExit);
  ASSERT_NE(key, kInvalidThreadLocalStorageKey);
  int theirs = 0;
  std::thread([&] { EXPECT_TRUE(SetThreadLocalStoragePointer(key, &theirs)); }).join();
  EXPECT_EQ(g_exits, 1);
  EXPECT_EQ(g_exited_with, &theirs);

  // A thread that left no pointer, or took its pointer back, is not reported.
  std::thread([] {}).join();
  std::thread([&] {
    EXPECT_TRUE(SetThreadLocalStoragePointer(key, &theirs));
    EXPECT_TRUE(SetThreadLocalStoragePointer(key, nullptr));
  }).join();
  EXPECT_EQ(g_exits, 1);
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
