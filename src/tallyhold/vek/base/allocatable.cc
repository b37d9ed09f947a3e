#include "vek/base/allocatable.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "vek/base/port/thread_local_storage.h"
#include "vek/base/static_deleter.h"

namespace vek::base {
namespace {

// What one thread's `new`, constructors, destructors and `delete` tell each other. Only its own
// thread touches it, so it needs no lock.
struct Helper {
  struct Placement {
    char* start;
    char* end;
    Allocator* allocator;
  };
  struct Release {
    void* memory_block;
    AllocatorRef allocator;
  };

  // Blocks from `new` whose object has not yet reached the Allocatable constructor.
  std::vector<Placement> pending_placements;
  // Objects whose destructor has run and whose memory `delete` must give back.
  std::vector<Release> pending_releases;
  Allocator* placement_allocator = nullptr;
};

// Every thread's Helper, found through one thread-local key. A record goes when its thread ends,
// and those of live threads go when the library unloads.
class ThreadLocalObject {
 public:
  static ThreadLocalObject* GetInstance();

  ThreadLocalObject() : key_(port::CreateThreadLocalStorageKey(&ForgetEndingThread)) {}
  ~ThreadLocalObject() {
    // This runs as the library unloads, when the system may have ended a thread that held the
    // mutex. The records are then left for the process to end with, rather than wait for ever.
    unloading_.store(true, std::memory_order_release);
    if (mutex_.TryLock()) {
      for (Helper* helper : helpers_) delete helper;
      helpers_.clear();
      mutex_.Unlock();
    }
    port::DeleteThreadLocalStorageKey(key_);
  }

  // Null when the system gave no key: objects then live without records (see below).
  Helper* Get() {
    if (key_ == port::kInvalidThreadLocalStorageKey) return nullptr;
    if (auto* helper = static_cast<Helper*>(port::GetThreadLocalStoragePointer(key_))) {
      return helper;
    }
    auto* helper = new Helper;
    if (!port::SetThreadLocalStoragePointer(key_, helper)) {
      delete helper;
      return nullptr;
    }
    const absl::MutexLock lock(&mutex_);
    helpers_.push_back(helper);
    return helper;
  }

  size_t record_count() {
    const absl::MutexLock lock(&mutex_);
    return helpers_.size();
  }

 private:
  // Runs on a thread as it ends. Its record may still list releases whose `delete` never came;
  // their objects were destroyed in place, so their memory is not ours to give back, and only
  // the allocators they hold are let go.
  static void ForgetEndingThread(void* record);

  void Forget(Helper* helper) {
    // Deleting the key at unload may call back for the records just freed.
    if (unloading_.load(std::memory_order_acquire)) return;
    {
      const absl::MutexLock lock(&mutex_);
      const auto found = std::find(helpers_.begin(), helpers_.end(), helper);
      if (found == helpers_.end()) return;
      *found = helpers_.back();
      helpers_.pop_back();
    }
    delete helper;
  }

  const port::ThreadLocalStorageKey key_;
  std::atomic<bool> unloading_ = false;
  absl::Mutex mutex_;
  std::vector<Helper*> helpers_ ABSL_GUARDED_BY(mutex_);
};

std::atomic<ThreadLocalObject*> g_thread_local_object = nullptr;

ThreadLocalObject* ThreadLocalObject::GetInstance() {
  return GetOrMakeSingleton(&g_thread_local_object, "ThreadLocalObject<Helper>*",
                            [] { return new ThreadLocalObject; });
}

void ThreadLocalObject::ForgetEndingThread(void* record) {
  if (ThreadLocalObject* instance = g_thread_local_object.load(std::memory_order_acquire)) {
    instance->Forget(static_cast<Helper*>(record));
  }
}

Helper* CurrentHelper() { return ThreadLocalObject::GetInstance()->Get(); }

const AllocatorRef& DefaultAllocator() {
  return AllocationManager::GetInstance()->default_allocator();
}

// Without a record, nothing could tell `delete` which allocator made an object, so such objects
// all come from the default allocator and go back to it.
void* AllocateWithoutRecord(size_t size) { return DefaultAllocator()->AllocateMemory(size); }

void DeallocateWithoutRecord(void* pointer) { DefaultAllocator()->DeallocateMemory(pointer); }

// Gives `pointer` back to the allocator that its destructor named, if there was one.
bool ReleaseRecorded(Helper* helper, void* pointer) {
  if (helper == nullptr) return false;
  auto& releases = helper->pending_releases;
  const auto release = std::find_if(releases.begin(), releases.end(), [&](const auto& entry) {
    return entry.memory_block == pointer;
  });
  if (release == releases.end()) return false;
  const AllocatorRef allocator = std::move(release->allocator);
  releases.erase(release);
  allocator->DeallocateMemory(pointer);
  return true;
}

}  // namespace

size_t Allocatable::LiveThreadRecordCount() {
  return ThreadLocalObject::GetInstance()->record_count();
}

void* Allocatable::operator new(size_t size, const AllocatorRef& allocator) noexcept {
  Helper* helper = CurrentHelper();
  if (helper == nullptr) return AllocateWithoutRecord(size);
  Allocator* chosen = allocator ? allocator.get() : DefaultAllocator().get();
  auto* memory = static_cast<char*>(chosen->AllocateMemory(size));
  if (memory == nullptr) return nullptr;
  helper->pending_placements.push_back({memory, memory + size, chosen});
  return memory;
}

void Allocatable::operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  if (!ReleaseRecorded(CurrentHelper(), pointer)) DeallocateWithoutRecord(pointer);
}

void Allocatable::operator delete(void* pointer, const AllocatorRef& /*allocator*/) noexcept {
  if (pointer == nullptr) return;
  Helper* helper = CurrentHelper();
  if (helper != nullptr) {
    // The constructor threw before the Allocatable part took the block.
    auto& placements = helper->pending_placements;
    const auto placement = std::find_if(placements.begin(), placements.end(),
                                        [&](const auto& entry) { return entry.start == pointer; });
    if (placement != placements.end()) {
      Allocator* allocator = placement->allocator;
      placements.erase(placement);
      allocator->DeallocateMemory(pointer);
      return;
    }
  }
  operator delete(pointer);
}

void Allocatable::SetPlacementAllocator(Allocator* allocator) {
  if (Helper* helper = CurrentHelper()) helper->placement_allocator = allocator;
}

Allocatable::Allocatable() {
  Helper* helper = CurrentHelper();
  if (helper == nullptr) return;
  const auto* address = reinterpret_cast<const char*>(this);
  auto& placements = helper->pending_placements;
  const auto placement = std::find_if(placements.begin(), placements.end(), [&](const auto& entry) {
    return entry.start <= address && address < entry.end;
  });
  if (placement != placements.end()) {
    allocator_ = AllocatorRef(placement->allocator);
    memory_block_ = placement->start;
    placements.erase(placement);
  } else if (helper->placement_allocator != nullptr) {
    allocator_ = AllocatorRef(helper->placement_allocator);
  }
}

Allocatable::~Allocatable() {
  // `delete` gets the address of the whole object, which is not ours when another base comes
  // first; so the release is filed under the block's start.
  if (memory_block_ != nullptr) {
    if (Helper* helper = CurrentHelper()) {
      helper->pending_releases.push_back({memory_block_, allocator_});
    }
  }
  allocator_.reset();
}

}  // namespace vek::base
