#pragma once

#include <cstddef>

#include "vek/base/allocator.h"

namespace vek::base {

// The base of every heap object of the networking library: it remembers the allocator that made it
// and goes back to that allocator when deleted. Such objects are made with
// `new (allocator) T(...)`, where an empty allocator means the default one; `new T` does not
// compile. The allocator is learnt during construction from a record that `new` leaves for the
// calling thread, so constructors need not pass it along.
//
// An object may be deleted on any thread. Objects made in place (on the stack, in a member or by
// a container) take the calling thread's placement allocator, if one is set, and own no memory.
class Allocatable {
 public:
  // Null, leaving no record, when the allocator has no memory.
  static void* operator new(size_t size, const AllocatorRef& allocator) noexcept;
  static void operator delete(void* pointer) noexcept;
  // For a constructor that throws.
  static void operator delete(void* pointer, const AllocatorRef& allocator) noexcept;

  // What objects constructed in place on this thread take as their allocator; null for none.
  static void SetPlacementAllocator(Allocator* allocator);

  // How many threads hold a record now; a thread's record goes as the thread ends.
  static size_t LiveThreadRecordCount();

  Allocatable(const Allocatable&) = delete;
  Allocatable& operator=(const Allocatable&) = delete;

  // The allocator that made this object, for making its children; may be empty.
  const AllocatorRef& allocator() const { return allocator_; }

 protected:
  Allocatable();
  virtual ~Allocatable();

 private:
  AllocatorRef allocator_;
  // The start of the block that `new` gave this object, when it came from there.
  void* memory_block_ = nullptr;
};

}  // namespace vek::base
