#include <windows.h>

#include "vek/base/port/kernel_semaphore.h"

namespace vek::port::internal {

void* CreateKernelSemaphore() { return CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr); }

void DestroyKernelSemaphore(void* semaphore) {
  if (semaphore != nullptr) CloseHandle(semaphore);
}

bool ReleaseKernelSemaphore(void* semaphore) {
  return semaphore != nullptr && ReleaseSemaphore(semaphore, 1, nullptr);
}

bool WaitForKernelSemaphore(void* semaphore) {
  return semaphore != nullptr && WaitForSingleObject(semaphore, INFINITE) == WAIT_OBJECT_0;
}

}  // namespace vek::port::internal
