#pragma once

// The system's own semaphore, which Semaphore falls back on to block. Each system has its file.

namespace vek::port::internal {

// Starts at 0. Null when the system has none to give.
void* CreateKernelSemaphore();
void DestroyKernelSemaphore(void* semaphore);

// Each returns false on a system failure, or for a null semaphore.
bool ReleaseKernelSemaphore(void* semaphore);
bool WaitForKernelSemaphore(void* semaphore);

}  // namespace vek::port::internal
