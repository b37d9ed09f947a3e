/*
 * Drives the thread-exit routine by direct calls on the test's own thread, with a slot table
 * filled in by hand. The destructors record their values in g_destroyed, negated for kOtherSlot,
 * so one vector shows both values and order. The table is process-wide, so the test resets it at
 * the end.
 */
#include "mini_ostrivel/base/thread_local_storage.h"

#include <windows.h>

#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace internal {
namespace {

constexpr int kSlot = 3;
constexpr int kOtherSlot = 1;
std::vector<int> g_destroyed;

void** ThreadValues() {
  return static_cast<void**>(TlsGetValue(GlobalThreadLocalSlotTable().tls_index));
}

// Sets its own slot again twice, as a destructor that touches its value might.
void DestroyAndSetAgain(void* value) {
  const int n = static_cast<int>(reinterpret_cast<intptr_t>(value));
  g_destroyed.push_back(n);
  // During the exit routine this reaches its stack copy, so the new value is picked up by the next
  // pass.
  if (n < 3) ThreadValues()[kSlot] = reinterpret_cast<void*>(static_cast<intptr_t>(n + 1));
}

void Destroy(void* value) {
  g_destroyed.push_back(-static_cast<int>(reinterpret_cast<intptr_t>(value)));
}

TEST(ThreadLocalStorageTest, RunsTheDestructorsOfTheExitingThreadUntilNoneIsLeft) {
  ThreadLocalSlotTable& table = GlobalThreadLocalSlotTable();
  // Before any slot is allocated there is nothing to do.
  ThreadLocalStorage_OnThreadExit(nullptr, DLL_THREAD_DETACH, nullptr);

  table.tls_index = TlsAlloc();
  ASSERT_NE(table.tls_index, ThreadLocalSlotTable::kUnallocatedIndex);
  table.highest_slot_used = kSlot;
  table.destructors[kSlot] = &DestroyAndSetAgain;
  table.destructors[kOtherSlot] = &Destroy;
  // The exit routine copies all kSlotCount entries and then frees the array with delete[], so it
  // must come from new[].
  auto* values = new void*[ThreadLocalSlotTable::kSlotCount]();
  values[kSlot] = reinterpret_cast<void*>(1);
  values[kOtherSlot] = reinterpret_cast<void*>(9);
  values[2] = reinterpret_cast<void*>(5);  // A slot without a destructor.
  ASSERT_TRUE(TlsSetValue(table.tls_index, values));

  ThreadLocalStorage_OnThreadExit(nullptr, DLL_PROCESS_ATTACH, nullptr);
  EXPECT_TRUE(g_destroyed.empty());
  ThreadLocalStorage_OnThreadExit(nullptr, DLL_THREAD_DETACH, nullptr);
  // Slots run from the highest down: pass one gives 1 and -9, pass two 2, pass three 3, and a
  // fourth finds nothing to run.
  EXPECT_EQ(g_destroyed, (std::vector<int>{1, -9, 2, 3}));
  EXPECT_EQ(TlsGetValue(table.tls_index), nullptr);

  TlsFree(table.tls_index);
  table = ThreadLocalSlotTable();
}

}  // namespace
}  // namespace internal
}  // namespace base
