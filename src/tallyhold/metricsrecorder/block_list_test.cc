#include "metricsrecorder/block_list.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace zorv::games::metricsrecorder {
namespace {

static_assert(std::forward_iterator<BlockList<int>::iterator>);
static_assert(std::forward_iterator<BlockList<int>::const_iterator>);

// As large as a queued record, so that blocks hold as many as they would in the queue.
struct Element {
  size_t value = 0;
  char payload[40] = {};
};

// Counts in the element count while it lives, for a list that destroys what it holds.
struct Tracked {
  explicit Tracked(int& alive) : alive(alive) { ++alive; }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  ~Tracked() { --alive; }
  int& alive;
};

TEST(BlockListTest, KeepsTheOrderAndTheAddressOfEveryElement) {
  // Empty, within one block, on a block's edge, and across many blocks.
  const size_t block = BlockList<Element>::kBlockBytes / sizeof(Element);
  for (const size_t count : {size_t{0}, size_t{1}, block, block + 1, size_t{10'000}}) {
    BlockList<Element> list;
    std::vector<const Element*> addresses;
    addresses.reserve(count);
    for (size_t i = 0; i < count; ++i) addresses.push_back(&list.emplace_back(Element{i}));

    ASSERT_EQ(list.size(), count);
    EXPECT_EQ(list.empty(), count == 0);
    size_t i = 0;
    for (const Element& element : std::as_const(list)) {
      ASSERT_LT(i, count);
      EXPECT_EQ(element.value, i) << count;
      EXPECT_EQ(&element, addresses[i]) << count;
      ++i;
    }
    EXPECT_EQ(i, count);
  }
}

TEST(BlockListTest, HoldsMoveOnlyElementsAndChangesThemInPlace) {
  BlockList<std::unique_ptr<int>> list;
  for (int i = 0; i < 100; ++i) list.push_back(std::make_unique<int>(i));
  for (std::unique_ptr<int>& element : list) *element *= 2;
  int expected = 0;
  for (const std::unique_ptr<int>& element : list) {
    EXPECT_EQ(*element, expected);
    expected += 2;
  }
}

TEST(BlockListTest, DestroysEachElementOnceWhereverItWentTo) {
  int alive = 0;
  {
    BlockList<Tracked> list;
    for (int i = 0; i < 5000; ++i) list.emplace_back(alive);
    EXPECT_EQ(alive, 5000);

    BlockList<Tracked> moved(std::move(list));
    EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move): moved from, and empty
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_EQ(moved.size(), 5000u);

    BlockList<Tracked> assigned;
    assigned.emplace_back(alive);
    assigned = std::move(moved);
    EXPECT_EQ(alive, 5000);
    EXPECT_EQ(assigned.size(), 5000u);
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace zorv::games::metricsrecorder
