#include "mini_ostrivel/base/lock.h"

#include <windows.h>

namespace base {
namespace {

constexpr DWORD kSpinCount = 2000;

}  // namespace

static_assert(sizeof(CRITICAL_SECTION) == 40);
static_assert(alignof(CRITICAL_SECTION) <= alignof(void*));

// Cannot fail on any Windows that this library runs on.
Lock::Lock() {
  InitializeCriticalSectionAndSpinCount(reinterpret_cast<CRITICAL_SECTION*>(critical_section_),
                                        kSpinCount);
}

void Lock::Acquire() {
  EnterCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(critical_section_));
}

void Lock::Release() {
  LeaveCriticalSection(reinterpret_cast<CRITICAL_SECTION*>(critical_section_));
}

}  // namespace base
