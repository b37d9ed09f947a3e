/*
 * Makes the process-wide AllocationManager on first use and serves each lifetime from its single
 * allocator over malloc and free.
 */
#include "vek/base/allocator.h"

#include <cstdlib>

#include "vek/base/logger.h"
#include "vek/base/static_deleter.h"

namespace vek::base {
namespace {

std::atomic<AllocationManager*> g_allocation_manager = nullptr;

}  // namespace

AllocatorRef Allocator::GetAllocatorForLifetime(int32_t lifetime) {
  return AllocationManager::GetInstance()->GetAllocatorForLifetime(lifetime);
}

void* AllocationManager::MallocAllocator::Allocate(size_t size) { return std::malloc(size); }

void AllocationManager::MallocAllocator::Deallocate(void* pointer) { std::free(pointer); }

AllocationManager* AllocationManager::GetInstance() {
  return GetOrMakeSingleton(&g_allocation_manager, "AllocationManager*",
                            [] { return new AllocationManager; });
}

AllocationManager::AllocationManager() : malloc_allocator_(new MallocAllocator) {
  // The slots are copied from one another, so the order 2, 1, 0 matters: a slot copied before it
  // is filled would pass on null. All three end up sharing one allocator.
  lifetime_allocators_[2] = malloc_allocator_;
  lifetime_allocators_[1] = lifetime_allocators_[2];
  lifetime_allocators_[0] = lifetime_allocators_[1];
}

const AllocatorRef& AllocationManager::GetAllocatorForLifetime(int32_t lifetime) const {
  // Lifetime 3 or -1 ends the process here rather than index outside the array.
  VEK_CHECK(lifetime >= 0 && lifetime < kLifetimes) << "no allocator for lifetime " << lifetime;
  return lifetime_allocators_[lifetime];
}

}  // namespace vek::base
