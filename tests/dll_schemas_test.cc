#include <map>
#include <string>
#include <string_view>

#include "absl/strings/match.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "support/child_process.h"
#include "support/file_contents.h"

namespace {

using ::google::protobuf::DescriptorProto;
using ::google::protobuf::FileDescriptorProto;
using ::google::protobuf::FileDescriptorSet;

constexpr std::string_view kSchemaPaths[] = {
#include "schema_paths.inc"
};

// The schema compiler's descriptor set names every field's JSON name too; a generated file embeds
// its descriptor without them.
void ClearJsonNames(DescriptorProto& message) {
  for (auto& field : *message.mutable_field()) field.clear_json_name();
  for (auto& extension : *message.mutable_extension()) extension.clear_json_name();
  for (auto& nested : *message.mutable_nested_type()) ClearJsonNames(nested);
}

// A schema's encoded descriptor and the initializer that registers it at load come from the same
// object file, so the DLL registers what its image holds: for every schema, the descriptor that the
// schema compiler builds from the source here.
TEST(DllSchemasTest, RegistersEverySchemaAsItsSourceDescribesIt) {
  const std::string image = test_support::ReadFile(test_support::BuiltFile("tallyhold.dll"));
  ASSERT_FALSE(image.empty());
  FileDescriptorSet built;
  ASSERT_TRUE(built.ParseFromString(
      test_support::ReadFile(test_support::BuiltFile("schema_descriptors.pb"))));
  std::map<std::string, FileDescriptorProto, std::less<>> by_name;
  for (const FileDescriptorProto& file : built.file()) by_name[file.name()] = file;
  ASSERT_EQ(by_name.size(), std::size(kSchemaPaths));

  for (std::string_view path : kSchemaPaths) {
    const auto found = by_name.find(path);
    ASSERT_NE(found, by_name.end()) << path;
    FileDescriptorProto file = found->second;
    for (auto& message : *file.mutable_message_type()) ClearJsonNames(message);
    for (auto& extension : *file.mutable_extension()) extension.clear_json_name();
    EXPECT_TRUE(absl::StrContains(image, file.SerializeAsString())) << path;
  }
}

}  // namespace
