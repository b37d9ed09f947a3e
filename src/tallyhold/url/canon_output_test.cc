/*
 * Checks how output buffers grow, keep their contents and stop at the size limit, for both the
 * inline and the string-backed kind.
 */
#include "url/canon_output.h"

#include <string>

#include "gtest/gtest.h"

namespace url {
namespace {

TEST(CanonOutputTest, GrowsByDoublingAndKeepsWhatWasWritten) {
  std::string text;
  StdStringCanonOutput empty(&text);
  EXPECT_EQ(empty.capacity(), 0);
  empty.push_back('a');
  // Growth from nothing starts at 16 and doubles at least once, hence 32.
  EXPECT_EQ(empty.capacity(), 32);
  empty.Complete();
  EXPECT_EQ(text, "a");

  RawCanonOutput<64> raw;
  const std::string sixty_four(64, 'x');
  raw.Append(sixty_four.data(), 64);
  EXPECT_EQ(raw.capacity(), 64);
  raw.push_back('y');
  EXPECT_EQ(raw.capacity(), 128);
  EXPECT_EQ(std::string(raw.data(), raw.length()), sixty_four + "y");

  RawCanonOutput<64> appended;
  const std::string long_text(300, 'z');
  appended.Append(long_text.data(), 300);
  // One append doubles as often as it needs: 64, 128, 256, 512.
  EXPECT_EQ(appended.capacity(), 512);
  EXPECT_EQ(std::string(appended.data(), appended.length()), long_text);
}

TEST(CanonOutputTest, StringOutputWritesAfterExistingText) {
  std::string text = "prefix:";
  StdStringCanonOutput output(&text);
  EXPECT_EQ(output.length(), 7);
  output.Append("abc", 3);
  output.Complete();
  EXPECT_EQ(text, "prefix:abc");
  // The capacity went from 7 to 14 for the append, and Complete() cut it to the 10 characters
  // written.
  EXPECT_EQ(output.capacity(), 10);
}

// Claims to be full at the largest capacity, without holding the memory.
class FullOutput : public CanonOutputT<char> {
 public:
  // buffer_ stays null, so the test depends on writes being dropped before they touch it.
  FullOutput() {
    capacity_ = 1 << 30;
    length_ = capacity_;
  }
  void Resize(int32_t) override { ++resizes; }
  int resizes = 0;
};

TEST(CanonOutputTest, RefusesToGrowBeyondTheLimit) {
  FullOutput output;
  EXPECT_FALSE(output.dropped());
  output.push_back('a');
  output.Append("bc", 2);
  // The limit is checked before Resize() is called, so not even an attempt is counted.
  EXPECT_EQ(output.resizes, 0);
  EXPECT_EQ(output.length(), 1 << 30);
  EXPECT_TRUE(output.dropped());
}

}  // namespace
}  // namespace url
