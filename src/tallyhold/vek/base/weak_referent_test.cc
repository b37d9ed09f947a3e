/*
 * Tests strong and weak pointers with objects that count themselves: Tracked raises a counter when
 * made and lowers it when deleted. The tests read that counter to see when an object goes, also
 * when nobody owned it and when Acquire() races with the last release.
 */
#include "vek/base/weak_referent.h"

#include <atomic>
#include <thread>

#include "gtest/gtest.h"

namespace vek::base {
namespace {

class Tracked final : public WeakReferent {
 public:
  explicit Tracked(std::atomic<int>* alive) : alive_(alive) { ++*alive_; }
  ~Tracked() override { --*alive_; }

 private:
  // Atomic because the race test may delete the object on either thread. The counter must outlive
  // the objects.
  std::atomic<int>* const alive_;
};

TEST(ReferentPtrTest, DeletesWithTheLastReference) {
  std::atomic<int> alive = 0;
  ReferentPtr<Tracked> first(new (AllocatorRef{}) Tracked(&alive));
  ReferentPtr<Tracked> second = first;
  EXPECT_EQ(first->reference_count(), 2);
  ReferentPtr<WeakReferent> widened = second;
  EXPECT_EQ(widened, first);

  ReferentPtr<Tracked>& alias = second;
  second = alias;  // Takes the new reference before it drops the old one.
  first.reset();
  second.reset();
  // The copy converted to the base type is now the only reference left, and it is enough.
  EXPECT_EQ(alive, 1);
  widened = ReferentPtr<WeakReferent>();
  EXPECT_EQ(alive, 0);
}

TEST(WeakReferentPtrTest, FollowsTheObjectOnlyWhileItIsOwned) {
  std::atomic<int> alive = 0;
  ReferentPtr<Tracked> owner(new (AllocatorRef{}) Tracked(&alive));
  const WeakReferentPtr<Tracked> weak(owner.get());
  const WeakReferentPtr<Tracked> other(owner.get());  // Shares the proxy.
  EXPECT_EQ(weak.Acquire(), owner);
  EXPECT_EQ(owner->reference_count(), 1) << "acquiring leaks no reference";

  owner.reset();
  EXPECT_EQ(alive, 0) << "a weak pointer keeps nothing alive";
  // The weak pointers still share the proxy, which forgot the object when its count reached 0.
  EXPECT_EQ(weak.Acquire(), nullptr);
  EXPECT_EQ(other.Acquire(), nullptr);
  EXPECT_EQ(WeakReferentPtr<Tracked>().Acquire(), nullptr);
}

TEST(WeakReferentPtrTest, DeletesAnObjectThatNobodyOwned) {
  std::atomic<int> alive = 0;
  testing::internal::CaptureStderr();
  // The count is 0 here, so GetProxy() takes a passing reference whose release deletes the object,
  // and returns null.
  const WeakReferentPtr<Tracked> weak(new (AllocatorRef{}) Tracked(&alive));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.starts_with("ERROR [")) << log;
  EXPECT_TRUE(log.ends_with("] Input pointer was not owned by a ReferentPtr and will be deleted\n"))
      << log;
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(weak.Acquire(), nullptr);
}

TEST(WeakReferentPtrTest, NeverRevivesAnObjectThatIsGoing) {
  constexpr int kRounds = 2000;
  std::atomic<int> alive = 0;
  for (int round = 0; round < kRounds; ++round) {
    ReferentPtr<Tracked> owner(new (AllocatorRef{}) Tracked(&alive));
    const WeakReferentPtr<Tracked> weak(owner.get());
    std::thread acquirer([&weak] {
      // Either the object, alive and held, or nothing.
      if (const ReferentPtr<Tracked> strong = weak.Acquire()) {
        EXPECT_GT(strong->reference_count(), 0);
      }
    });
    // Races with Acquire(). If the other thread gets its reference first, the object is deleted
    // there, when `strong` goes.
    owner.reset();
    // The thread uses `weak` by reference, so it must end before the round does.
    acquirer.join();
  }
  // A leaked object would leave the counter above 0, and a second deletion would take it below.
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace vek::base
