#include <set>
#include <string>

#include "gtest/gtest.h"
#include "kerfmark/client/uuid.h"

namespace kerfmark {
namespace {

TEST(UuidGenerateTest, MakesDistinctVersion4Uuids) {
  std::set<std::string> texts;
  for (int i = 0; i < 100; ++i) {
    UUID uuid;
    ASSERT_TRUE(uuid.GenerateVersion4());
    const std::string text = uuid.ToString();
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 100u);
}

}  // namespace
}  // namespace kerfmark
