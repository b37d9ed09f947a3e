#include "kerfmark/client/loader_win.h"

#include <windows.h>

#include <cstdint>

#include "mini_ostrivel/base/logging.h"

namespace kerfmark {
namespace {

// The parts of the system's records that lead to the loader lock's owner. Their layout is fixed on
// x64: the thread's block holds the process environment block's address at offset 0x60, that
// block holds the lock's address at offset 0x110, and the lock the owner's id at offset 16.
constexpr size_t kLoaderLockOffset = 0x110;

const uint8_t* ProcessEnvironmentBlock() {
  const uint8_t* peb;
  asm("movq %%gs:0x60, %0" : "=r"(peb));
  return peb;
}

struct LoaderLock {
  void* debug_info;
  LONG lock_count;
  LONG recursion_count;
  HANDLE owning_thread;
};

}  // namespace

void PinThisLibrary() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                          reinterpret_cast<const wchar_t*>(&PinThisLibrary), &module)) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "GetModuleHandleEx";
  }
}

bool IsThreadInLoaderLock() {
  const uint8_t* peb = ProcessEnvironmentBlock();
  const auto* lock = *reinterpret_cast<LoaderLock* const*>(peb + kLoaderLockOffset);
  return lock != nullptr &&
         reinterpret_cast<uintptr_t>(lock->owning_thread) == GetCurrentThreadId();
}

void* FindLibraryFunction(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryW(library);
  if (module == nullptr) return nullptr;
  if (name[0] == ':' && name[1] == ':' && name[2] != '\0' && name[2] != ':') name += 2;
  return reinterpret_cast<void*>(GetProcAddress(module, name));
}

}  // namespace kerfmark
