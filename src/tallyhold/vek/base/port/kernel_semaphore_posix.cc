#include <semaphore.h>

#include <cerrno>
#include <new>

#include "vek/base/port/kernel_semaphore.h"

namespace vek::port::internal {

void* CreateKernelSemaphore() {
  auto* semaphore = new (std::nothrow) sem_t;
  if (semaphore != nullptr && sem_init(semaphore, /*pshared=*/0, 0) != 0) {
    delete semaphore;
    return nullptr;
  }
  return semaphore;
}

void DestroyKernelSemaphore(void* semaphore) {
  if (semaphore == nullptr) return;
  sem_destroy(static_cast<sem_t*>(semaphore));
  delete static_cast<sem_t*>(semaphore);
}

bool ReleaseKernelSemaphore(void* semaphore) {
  return semaphore != nullptr && sem_post(static_cast<sem_t*>(semaphore)) == 0;
}

bool WaitForKernelSemaphore(void* semaphore) {
  if (semaphore == nullptr) return false;
  while (sem_wait(static_cast<sem_t*>(semaphore)) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace vek::port::internal
