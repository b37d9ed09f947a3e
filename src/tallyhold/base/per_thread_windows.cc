#include <windows.h>

#include <atomic>
#include <memory>

#include "absl/base/internal/raw_logging.h"
#include "base/per_thread.h"

namespace base {
namespace {

constexpr DWORD kNoIndex = TLS_OUT_OF_INDEXES;

// The index of the slot in which each thread keeps its PerThreadValues, published once at load.
std::atomic<DWORD> tls_index{kNoIndex};

DWORD AllocateIndex() {
  DWORD index = tls_index.load(std::memory_order_acquire);
  if (index != kNoIndex) return index;
  const DWORD key = TlsAlloc();
  ABSL_RAW_CHECK(key != TLS_OUT_OF_INDEXES, "key != TLS_OUT_OF_INDEXES");
  if (tls_index.compare_exchange_strong(index, key, std::memory_order_acq_rel)) return key;
  TlsFree(key);  // Another thread won; `index` now holds its index.
  return index;
}

PerThreadValues* ValuesOfThisThread() {
  const DWORD index = tls_index.load(std::memory_order_acquire);
  if (index == kNoIndex) return nullptr;
  return static_cast<PerThreadValues*>(TlsGetValue(index));
}

void DestroyThisThreadsValues() {
  const DWORD index = tls_index.load(std::memory_order_acquire);
  if (index == kNoIndex) return;
  const std::unique_ptr<PerThreadValues> values(static_cast<PerThreadValues*>(TlsGetValue(index)));
  if (values == nullptr) return;
  // The destructors may read and set values of this thread, so the slot keeps the array while they
  // run.
  TlsSetValue(index, values.get());
  DestroyPerThreadValues(CopyPerThreadDestructors(), *values);
  TlsSetValue(index, nullptr);
}

void NTAPI OnTlsEvent(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) {
  if (reason == DLL_THREAD_DETACH || reason == DLL_PROCESS_DETACH) DestroyThisThreadsValues();
}

[[maybe_unused]] const DWORD index_at_load = AllocateIndex();

}  // namespace

void* GetPerThreadValue(int slot) {
  if (slot < 0 || slot >= kPerThreadSlots) return nullptr;
  const PerThreadValues* values = ValuesOfThisThread();
  return values == nullptr ? nullptr : (*values)[slot];
}

bool SetPerThreadValue(int slot, void* value) {
  if (slot < 0 || slot >= kPerThreadSlots) return false;
  PerThreadValues* values = ValuesOfThisThread();
  if (values == nullptr) {
    values = new PerThreadValues{};
    TlsSetValue(AllocateIndex(), values);
  }
  (*values)[slot] = value;
  return true;
}

}  // namespace base

// The loader calls the callbacks in the image's TLS directory at every thread's exit; the runtime
// gathers those in the .CRT$XL* sections between its own first and last entries.
extern "C" {
extern const PIMAGE_TLS_CALLBACK tallyhold_per_thread_exit;
__attribute__((section(".CRT$XLP"), used)) const PIMAGE_TLS_CALLBACK tallyhold_per_thread_exit =
    base::OnTlsEvent;
}
