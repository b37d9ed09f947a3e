#include <string>
#include <string_view>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "gtest/gtest.h"
#include "support/child_process.h"
#include "support/file_contents.h"

namespace {

constexpr std::string_view kSchemaPaths[] = {
#include "schema_paths.inc"
};

// A schema's encoded descriptor and the initializer that registers it at load come from the same
// object file, so the DLL registers every schema whose descriptor its image holds.
TEST(DllSchemasTest, CarriesTheDescriptorOfEverySchema) {
  const std::string image = test_support::ReadFile(test_support::BuiltFile("tallyhold.dll"));
  ASSERT_FALSE(image.empty());
  for (std::string_view path : kSchemaPaths) {
    // An encoded file descriptor begins with its name: field 1, then the length.
    ASSERT_LT(path.size(), 128u);
    const std::string start =
        absl::StrCat("\x0a", std::string(1, static_cast<char>(path.size())), path);
    EXPECT_TRUE(absl::StrContains(image, start)) << path;
  }
}

}  // namespace
