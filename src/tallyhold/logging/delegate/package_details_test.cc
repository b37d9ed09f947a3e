/*
 * Compares the hand-written bytes with the library's serialization of the same details, and pins
 * the exact length at which the buffer becomes too small.
 */
#include "logging/delegate/package_details.h"

#include <climits>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "metricsrecorder/metric_key.h"

namespace tesselwick::logging::delegate {
namespace {

using ::zorv::games::metricsrecorder::SerializeForLookup;

// The queue finds a key by these bytes, so they must be the library's own serialization.
TEST(PackageDetailsTest, SerializesAsTheLibraryDoes) {
  const std::string kLong(300, 'p');
  // The cases cover lengths that need a two-byte varint, empty and zero fields that must still be
  // written, and version codes of differing width: a negative one takes ten bytes, INT_MAX five.
  const struct {
    std::string name;
    std::optional<PackageVersion> version;
  } kCases[] = {
      {"", std::nullopt},
      {"com.example.game", std::nullopt},
      {"com.example.game", PackageVersion{"1.2.3", 123}},
      {"", PackageVersion{"", 0}},
      {kLong, PackageVersion{kLong, INT_MIN}},
      {"g", PackageVersion{"v", -1}},
      {"g", PackageVersion{"v", INT_MAX}},
  };
  for (const auto& [name, version] : kCases) {
    char buffer[zorv::games::metricsrecorder::kLookupBytes];
    const std::optional<std::string_view> bytes = SerializePackageDetails(name, version, buffer);
    ASSERT_TRUE(bytes.has_value()) << name;
    // Needs its own buffer, since `bytes` still points into the first.
    char built[zorv::games::metricsrecorder::kLookupBytes];
    EXPECT_EQ(bytes, SerializeForLookup(PackageDetails(name, version), built)) << name;
  }
}

TEST(PackageDetailsTest, WritesNothingThatWouldNotFit) {
  char buffer[zorv::games::metricsrecorder::kLookupBytes];
  const std::string kTooLong(1019, 'p');  // One byte too many.
  // At 1019 the name passes the early length check, so the computed total refuses it: 1 + 2 + (1 +
  // 2 + 1019) = 1025.
  EXPECT_EQ(SerializePackageDetails(kTooLong, std::nullopt, buffer), std::nullopt);
  EXPECT_EQ(SerializePackageDetails("g", PackageVersion{kTooLong, 1}, buffer), std::nullopt);
  const std::string kFits(1018, 'p');  // 1 + 2 + (1 + 2 + 1018) bytes.
  ASSERT_TRUE(SerializePackageDetails(kFits, std::nullopt, buffer).has_value());
  EXPECT_EQ(SerializePackageDetails(kFits, std::nullopt, buffer)->size(), 1024u);
}

}  // namespace
}  // namespace tesselwick::logging::delegate
