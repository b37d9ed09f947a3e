/*
 * Runs DestroyPerThreadValues on arrays that the tests own, not on a thread's real slots, and
 * reads the outcome from globals that the destructors write. The fixture clears that record and
 * points current at its own values, through which a destructor can set a slot again.
 */
#include "base/per_thread.h"

#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::ElementsAre;

// What the destructors below saw, in order, and the values they work on.
std::vector<int> destroyed;
PerThreadValues* current = nullptr;
int rebirths_left = 0;

int kFirst = 1;
int kSecond = 2;
int kThird = 3;

void Record(void* value) { destroyed.push_back(*static_cast<int*>(value)); }

// Sets its slot again, as a destructor that uses another per-thread value can.
void RecordAndSetAgain(void* value) {
  Record(value);
  // The slot must match the one the test registers this destructor for. With rebirths_left at 2,
  // the first two calls set the slot again and the third does not.
  if (rebirths_left-- > 0) (*current)[5] = value;
}

class PerThreadTest : public ::testing::Test {
 protected:
  PerThreadTest() {
    destroyed.clear();
    current = &values_;
  }

  PerThreadDestructors destructors_ = {};
  PerThreadValues values_ = {};
};

TEST_F(PerThreadTest, DestroysEachValueThatHasADestructorInSlotOrder) {
  destructors_[9] = Record;
  destructors_[2] = Record;
  // Slot 4 has a destructor but a null value, so it is skipped.
  destructors_[4] = Record;
  values_[9] = &kFirst;
  values_[2] = &kSecond;
  values_[3] = &kThird;  // No destructor: left as it is.
  DestroyPerThreadValues(destructors_, values_);
  // Slot 2, holding 2, comes before slot 9, holding 1, whatever the order of assignment.
  EXPECT_THAT(destroyed, ElementsAre(2, 1));
  EXPECT_EQ(values_[9], nullptr);
  EXPECT_EQ(values_[2], nullptr);
  EXPECT_EQ(values_[3], &kThird);
}

TEST_F(PerThreadTest, DestroysValuesSetAgainForAtMostFourPasses) {
  destructors_[5] = RecordAndSetAgain;
  values_[5] = &kFirst;
  rebirths_left = 2;
  DestroyPerThreadValues(destructors_, values_);
  EXPECT_THAT(destroyed, ElementsAre(1, 1, 1));
  EXPECT_EQ(values_[5], nullptr);

  destroyed.clear();
  values_[5] = &kFirst;
  rebirths_left = 10;
  DestroyPerThreadValues(destructors_, values_);
  // The fourth call sets the slot once more, but no fifth pass follows, so the value stays.
  EXPECT_THAT(destroyed, ElementsAre(1, 1, 1, 1));
  EXPECT_EQ(values_[5], &kFirst);
}

TEST(PerThreadDestructorsTest, RefusesSlotsOutOfRange) {
  EXPECT_FALSE(SetPerThreadDestructor(-1, Record));
  EXPECT_FALSE(SetPerThreadDestructor(kPerThreadSlots, Record));
  ASSERT_TRUE(SetPerThreadDestructor(kPerThreadSlots - 1, Record));
  EXPECT_EQ(CopyPerThreadDestructors()[kPerThreadSlots - 1], Record);
  // The table is shared by the whole process, so the slot is emptied again for other tests.
  ASSERT_TRUE(SetPerThreadDestructor(kPerThreadSlots - 1, nullptr));
}

}  // namespace
}  // namespace base
