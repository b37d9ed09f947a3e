/*
 * Checks how Allocatable objects find their allocator, give memory back and clean up per-thread
 * records, and how the singletons behind them are made and deleted. CountingAllocator shows where
 * blocks came from and went, while a reference count of 1 shows that only the test's own pointer
 * still holds the allocator.
 */
#include "vek/base/allocatable.h"

#include <atomic>
#include <thread>
#include <vector>

#include "absl/algorithm/container.h"
#include "gtest/gtest.h"
#include "vek/base/referent.h"
#include "vek/base/static_deleter.h"

namespace vek::base {
namespace {

// Counts what goes through it; can be told to have no memory.
class CountingAllocator final : public Allocator {
 public:
  // Atomic because objects are also made and deleted on threads other than the test's own.
  std::atomic<int> allocations = 0;
  std::atomic<int> deallocations = 0;
  bool exhausted = false;

 protected:
  void* Allocate(size_t size) override {
    if (exhausted) return nullptr;
    ++allocations;
    // The global operator, so that a test can free a block by hand with `::operator delete`, past
    // the counters.
    return ::operator new(size);
  }
  void Deallocate(void* pointer) override {
    ++deallocations;
    ::operator delete(pointer);
  }
};

// Another base before Allocatable, so that the object's address is not its Allocatable part's.
struct Padding {
  virtual ~Padding() = default;
  // These bytes push the Allocatable part away from the block's start. Its constructor must
  // therefore find the block by address range, and its destructor must file the release under the
  // start.
  char bytes[24] = {};
};
class Object final : public Padding, public Referent {};

TEST(AllocatableTest, AnEmptyAllocatorMeansTheDefaultOne) {
  const ReferentPtr<Object> object(new (AllocatorRef{}) Object);
  const AllocationManager* manager = AllocationManager::GetInstance();
  EXPECT_EQ(object->allocator(), manager->default_allocator());
  for (int lifetime = 0; lifetime < AllocationManager::kLifetimes; ++lifetime) {
    EXPECT_EQ(manager->GetAllocatorForLifetime(lifetime), manager->default_allocator());
    EXPECT_EQ(object->allocator()->GetAllocatorForLifetime(lifetime), manager->default_allocator());
  }
}

TEST(AllocatableTest, GoesBackToItsAllocatorFromAnyThread) {
  const ReferentPtr<CountingAllocator> allocator(new CountingAllocator);
  ReferentPtr<Object> object(new (allocator) Object);
  EXPECT_EQ(object->allocator(), allocator);
  EXPECT_EQ(allocator->allocations, 1);

  // The destructor files its release on this second thread, and `delete` looks it up there, so the
  // first thread's record is not needed.
  std::thread([&] { object.reset(); }).join();
  EXPECT_EQ(allocator->deallocations, 1);
  EXPECT_EQ(allocator->reference_count(), 1) << "the object let its allocator go";
}

TEST(AllocatableTest, ObjectsMadeInPlaceTakeThePlacementAllocatorAndOwnNoMemory) {
  const ReferentPtr<CountingAllocator> allocator(new CountingAllocator);
  Allocatable::SetPlacementAllocator(allocator.get());
  {
    const Object in_place;
    // Cleared as soon as `in_place` is built, since the setting lasts for the thread and `plain`
    // would otherwise take it too. `in_place` keeps its own reference.
    Allocatable::SetPlacementAllocator(nullptr);
    EXPECT_EQ(in_place.allocator(), allocator);
  }
  const Object plain;
  EXPECT_EQ(plain.allocator(), nullptr);
  EXPECT_EQ(allocator->allocations, 0);
  EXPECT_EQ(allocator->deallocations, 0);
}

TEST(AllocatableTest, AnEndedThreadLeavesNoRecordAndLetsItsAllocatorsGo) {
  const ReferentPtr<CountingAllocator> allocator(new CountingAllocator);
  ReferentPtr<Object> kept;
  Object* destroyed_in_place = nullptr;
  const size_t records_before = Allocatable::LiveThreadRecordCount();
  for (int round = 0; round < 50; ++round) {
    std::thread([&] {
      ReferentPtr<Object> object(new (allocator) Object);
      if (round == 0) {
        kept = object;  // Deleted later on the main thread.
        // Destroyed without `delete`, so its release stays pending until the thread ends.
        destroyed_in_place = new (allocator) Object;
        // The destructor files a release that holds a reference to the allocator, and only the end
        // of the thread drops it.
        destroyed_in_place->~Object();
      }
    }).join();
  }
  EXPECT_EQ(Allocatable::LiveThreadRecordCount(), records_before);
  // Round 0 deletes nothing, as `kept` still holds its object, and rounds 1 to 49 delete one
  // object each. Resetting `kept` makes 50; the object destroyed in place is never counted.
  EXPECT_EQ(allocator->deallocations, 49);
  kept.reset();
  EXPECT_EQ(allocator->deallocations, 50);
  EXPECT_EQ(allocator->reference_count(), 1) << "a pending release kept the allocator";
  ::operator delete(destroyed_in_place);
}

TEST(AllocatableTest, AFailedAllocationLeavesNoRecordBehind) {
  const ReferentPtr<CountingAllocator> exhausted(new CountingAllocator);
  exhausted->exhausted = true;
  // Allocatable's `operator new` is noexcept, so when it returns null the whole expression is null
  // and no constructor runs.
  EXPECT_EQ(new (exhausted) Object, nullptr);

  // Were a record left, this object, made in place, would claim the failed allocator.
  const Object in_place;
  EXPECT_EQ(in_place.allocator(), nullptr);
}

TEST(AllocatableTest, ThreadsThatRaceForTheManagerGetOneAndRegisterItOnce) {
  std::vector<AllocationManager*> seen(8);
  std::vector<std::thread> threads;
  threads.reserve(seen.size());
  for (AllocationManager*& manager : seen) {
    // Each thread writes only its own element, and `seen` is read after the joins, so the vector
    // needs no lock.
    threads.emplace_back([&manager] { manager = AllocationManager::GetInstance(); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(absl::c_count(seen, seen[0]), 8);
  const std::vector<std::string> names = StaticDeleterDeleter::GetInstance()->TypeNames();
  // A count of 1 shows that a thread that lost the race did not register a second manager.
  EXPECT_EQ(absl::c_count(names, "AllocationManager*"), 1);
  EXPECT_EQ(names.front(), "port::LogEntryWriter*") << "the writer must be deleted last";
}

// std::exit destroys statics but not locals, and `outliving` is never deleted, so the object still
// refers to its allocator while the singletons go. Exit code 0 shows that this neither crashes nor
// fails a check.
TEST(AllocatableDeathTest, SingletonsGoQuietlyWhenTheProcessExits) {
  EXPECT_EXIT(
      {
        const ReferentPtr<Object> object(new (AllocatorRef{}) Object);
        static auto* outliving = new ReferentPtr<Object>(object);
        (void)outliving;
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vek::base
