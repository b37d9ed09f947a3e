#include "mini_ostrivel/base/thread_local_storage.h"

#include <windows.h>

#include <cstring>

namespace base {
namespace internal {
namespace {

// A destructor may set slots again; that many passes are enough for any sane use and bound the
// rest.
constexpr int kMaxDestructorPasses = ThreadLocalSlotTable::kSlotCount;

ThreadLocalSlotTable g_table;

// Runs every destructor of `values` once; answers whether any ran.
bool RunDestructorPass(const ThreadLocalSlotTable& table, void** values) {
  bool ran = false;
  for (int slot = table.highest_slot_used; slot > 0; --slot) {
    void* const value = values[slot];
    const ThreadLocalSlotTable::Destructor destructor = table.destructors[slot];
    if (value == nullptr || destructor == nullptr) continue;
    values[slot] = nullptr;
    destructor(value);
    ran = true;
  }
  return ran;
}

}  // namespace

ThreadLocalSlotTable& GlobalThreadLocalSlotTable() { return g_table; }

void __stdcall ThreadLocalStorage_OnThreadExit(void* /*module*/, unsigned long reason,
                                               void* /*reserved*/) {
  if (reason != DLL_THREAD_DETACH && reason != DLL_PROCESS_DETACH) return;
  const ThreadLocalSlotTable& table = g_table;
  if (table.tls_index == ThreadLocalSlotTable::kUnallocatedIndex) return;
  auto* heap_values = static_cast<void**>(TlsGetValue(table.tls_index));
  if (heap_values == nullptr) return;

  // Destructors that touch their slot see this copy, since the heap array is gone first.
  void* values[ThreadLocalSlotTable::kSlotCount];
  memcpy(values, heap_values, sizeof(values));
  TlsSetValue(table.tls_index, values);
  delete[] heap_values;

  for (int pass = 0; pass < kMaxDestructorPasses && RunDestructorPass(table, values); ++pass) {
  }
  TlsSetValue(table.tls_index, nullptr);
}

}  // namespace internal
}  // namespace base

// The loader calls every pointer in the .CRT$XL* sections at thread and process events.
extern "C" {
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK mini_ostrivel_thread_exit_callback =
    &base::internal::ThreadLocalStorage_OnThreadExit;
}
