#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vek/base/shareable.h"

namespace vek::base {

class Allocator;
// Allocators are shared: every object that an allocator made keeps a reference to it.
using AllocatorRef = ReferentPtr<Allocator>;

// Where the networking library's objects get their memory. Implementations are thread-safe.
class Allocator : public Shareable {
 public:
  // The process-wide allocator for lifetime 0, 1 or 2 (the only lifetimes there are).
  virtual AllocatorRef GetAllocatorForLifetime(int32_t lifetime);

  // Null when there is no memory.
  void* AllocateMemory(size_t size) { return Allocate(size); }
  // Takes back memory from AllocateMemory.
  void DeallocateMemory(void* pointer) { Deallocate(pointer); }

 protected:
  virtual void* Allocate(size_t size) = 0;
  virtual void Deallocate(void* pointer) = 0;
};

// The process-wide owner of the default allocators. Every lifetime is served by one allocator over
// the C library's heap. Thread-safe.
class AllocationManager {
 public:
  static constexpr int32_t kLifetimes = 3;

  class MallocAllocator final : public Allocator {
   protected:
    void* Allocate(size_t size) override;
    void Deallocate(void* pointer) override;
  };

  // Made on first use, and deleted when the library unloads.
  static AllocationManager* GetInstance();

  AllocationManager();
  AllocationManager(const AllocationManager&) = delete;
  AllocationManager& operator=(const AllocationManager&) = delete;

  // `lifetime` is 0, 1 or 2.
  const AllocatorRef& GetAllocatorForLifetime(int32_t lifetime) const;
  // The allocator of objects that name none.
  const AllocatorRef& default_allocator() const {
    return GetAllocatorForLifetime(default_lifetime_);
  }

 private:
  const int32_t default_lifetime_ = 1;
  AllocatorRef lifetime_allocators_[kLifetimes];
  AllocatorRef malloc_allocator_;
};

}  // namespace vek::base
