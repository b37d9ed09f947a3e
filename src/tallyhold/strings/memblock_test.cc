#include "strings/memblock.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"

namespace strings {
namespace {

TEST(SwissMemblockTest, HoldsAZeroedBlockOfItsSize) {
  const std::unique_ptr<MemBlock> block = std::make_unique<SwissMemblock>(5);
  EXPECT_EQ(block->size(), 5);
  EXPECT_EQ(std::string(block->data(), block->size()), std::string(5, '\0'));
  block->data()[4] = 'x';
  EXPECT_EQ(block->data()[4], 'x');
}

}  // namespace
}  // namespace strings
