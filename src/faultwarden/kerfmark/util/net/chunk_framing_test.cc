#include "kerfmark/util/net/chunk_framing.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace kerfmark {
namespace {

TEST(ChunkBufferTest, FramesTheDataInPlaceWithTheShortestSize) {
  auto buffer = std::make_unique<ChunkBuffer>();
  std::memcpy(buffer->data(), "hello", 5);
  EXPECT_EQ(buffer->FrameChunk(5), "5\r\nhello\r\n");
  EXPECT_EQ(buffer->FrameChunk(0), std::string_view("0\r\n\r\n"));

  std::memset(buffer->data(), 'x', ChunkBuffer::kMaxData);
  const std::string_view full = buffer->FrameChunk(ChunkBuffer::kMaxData);
  EXPECT_EQ(full.size(), 4 + 2 + ChunkBuffer::kMaxData + 2);
  EXPECT_EQ(full.substr(0, 6), "8000\r\n");
  EXPECT_EQ(full.substr(full.size() - 3), "x\r\n");
}

TEST(IsSafeHeaderTextTest, RefusesLineBreaksAndNul) {
  EXPECT_TRUE(IsSafeHeaderText("application/octet-stream; a=\"b c\""));
  EXPECT_TRUE(IsSafeHeaderText(""));
  EXPECT_FALSE(IsSafeHeaderText("a\r\nX-Injected: 1"));
  EXPECT_FALSE(IsSafeHeaderText("a\n"));
  EXPECT_FALSE(IsSafeHeaderText("a\r"));
  EXPECT_FALSE(IsSafeHeaderText(std::string("a\0b", 3)));
}

}  // namespace
}  // namespace kerfmark
