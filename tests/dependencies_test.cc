#include <string_view>
#include <type_traits>

#include "absl/strings/string_view.h"
#include "google/protobuf/timestamp.pb.h"
#include "gtest/gtest.h"

namespace {

// Debian's patch makes them two types. Our code passes one for the other everywhere.
static_assert(std::is_same_v<absl::string_view, std::string_view>);

TEST(DependenciesTest, ProtobufRegistersSchemasAtLoad) {
  EXPECT_EQ(google::protobuf::Timestamp::descriptor()->full_name(), "google.protobuf.Timestamp");
}

}  // namespace
