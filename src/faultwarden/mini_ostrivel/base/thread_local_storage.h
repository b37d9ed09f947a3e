#pragma once

namespace base {
namespace internal {

// A process-wide table of per-thread values, each slot with a destructor that runs when a thread
// that set it exits. Slot 0 is never used. Its thread-exit routine is registered as a TLS callback
// of the image that links this file; until a slot is allocated it finds nothing to do.
struct ThreadLocalSlotTable {
  using Destructor = void (*)(void* value);
  static constexpr int kSlotCount = 256;
  static constexpr unsigned long kUnallocatedIndex = 0xFFFFFFFF;

  unsigned long tls_index = kUnallocatedIndex;  // Finds the thread's array of kSlotCount values.
  int highest_slot_used = 0;
  Destructor destructors[kSlotCount] = {};
};

// The one table of the process.
ThreadLocalSlotTable& GlobalThreadLocalSlotTable();

// Runs the destructors of the exiting thread's slots, for DLL_THREAD_DETACH and DLL_PROCESS_DETACH;
// other reasons do nothing. Called by the system with the arguments of a TLS callback.
void __stdcall ThreadLocalStorage_OnThreadExit(void* module, unsigned long reason, void* reserved);

}  // namespace internal
}  // namespace base
