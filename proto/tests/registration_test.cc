// What loading the schemas leaves in the protobuf runtime: every file in the generated descriptor
// pool, and every extension in the registry that the generated parsers consult.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "google/protobuf/message.h"
#include "gtest/gtest.h"

namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::FileDescriptor;
using ::google::protobuf::Message;
using ::google::protobuf::MessageFactory;

constexpr std::string_view kSchemaPaths[] = {
#include "schema_paths.inc"
};

const FileDescriptor* RegisteredFile(std::string_view path) {
  return DescriptorPool::generated_pool()->FindFileByName(std::string(path));
}

void AddExtensions(const Descriptor& message, std::vector<const FieldDescriptor*>& extensions) {
  extensions.reserve(extensions.size() + static_cast<size_t>(message.extension_count()));
  for (int i = 0; i < message.extension_count(); ++i) extensions.push_back(message.extension(i));
  for (int i = 0; i < message.nested_type_count(); ++i) {
    AddExtensions(*message.nested_type(i), extensions);
  }
}

std::vector<const FieldDescriptor*> ExtensionsOf(const FileDescriptor& file) {
  std::vector<const FieldDescriptor*> extensions;
  extensions.reserve(static_cast<size_t>(file.extension_count()));
  for (int i = 0; i < file.extension_count(); ++i) extensions.push_back(file.extension(i));
  for (int i = 0; i < file.message_type_count(); ++i) {
    AddExtensions(*file.message_type(i), extensions);
  }
  return extensions;
}

constexpr uint32_t kVarint = 0;
constexpr uint32_t kLengthDelimited = 2;

uint32_t Tag(const FieldDescriptor& field, uint32_t wire_type) {
  return static_cast<uint32_t>(field.number()) << 3 | wire_type;
}

// The wire form of one value of `extension`: the first value of an enumeration, 1 for any other
// number, an empty string or message. A message-set extension travels as an item.
std::string OneValueOf(const FieldDescriptor& extension) {
  std::string bytes;
  google::protobuf::io::StringOutputStream stream(&bytes);
  google::protobuf::io::CodedOutputStream out(&stream);
  const bool is_item = extension.containing_type()->options().message_set_wire_format();
  if (is_item) {
    out.WriteTag(0x0b);  // The group of field 1, which holds one item.
    out.WriteTag(0x10);  // Field 2, the type id.
    out.WriteVarint32(extension.number());
    out.WriteTag(0x1a);  // Field 3, the message.
    out.WriteVarint32(0);
    out.WriteTag(0x0c);
    out.Trim();
    return bytes;
  }
  switch (extension.cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING:
    case FieldDescriptor::CPPTYPE_MESSAGE:
      out.WriteTag(Tag(extension, kLengthDelimited));
      out.WriteVarint32(0);
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      out.WriteTag(Tag(extension, kVarint));
      out.WriteVarint32SignExtended(extension.enum_type()->value(0)->number());
      break;
    default:
      out.WriteTag(Tag(extension, kVarint));
      out.WriteVarint32(1);
      break;
  }
  out.Trim();
  return bytes;
}

TEST(RegistrationTest, RegistersEverySchemaFileAtLoad) {
  ASSERT_GT(std::size(kSchemaPaths), 30u);
  for (std::string_view path : kSchemaPaths) EXPECT_NE(RegisteredFile(path), nullptr) << path;
}

// A generated parser knows an extension only if its schema registered it at load; else the value
// stays among the unknown fields.
TEST(RegistrationTest, ParsersKnowEveryExtension) {
  int extensions = 0;
  for (std::string_view path : kSchemaPaths) {
    const FileDescriptor* file = RegisteredFile(path);
    ASSERT_NE(file, nullptr) << path;
    for (const FieldDescriptor* extension : ExtensionsOf(*file)) {
      ++extensions;
      const Message* prototype =
          MessageFactory::generated_factory()->GetPrototype(extension->containing_type());
      ASSERT_NE(prototype, nullptr) << extension->full_name();
      const std::unique_ptr<Message> holder(prototype->New());
      ASSERT_TRUE(holder->ParsePartialFromString(OneValueOf(*extension))) << extension->full_name();

      const auto& reflection = *holder->GetReflection();
      EXPECT_TRUE(extension->is_repeated() ? reflection.FieldSize(*holder, extension) == 1
                                           : reflection.HasField(*holder, extension))
          << extension->full_name();
      EXPECT_EQ(reflection.GetUnknownFields(*holder).field_count(), 0) << extension->full_name();
    }
  }
  EXPECT_EQ(extensions, 93);
}

TEST(RegistrationTest, OptionSchemasDeclareTheirExtensions) {
  const struct {
    std::string_view path;
    int extensions;
  } kCases[] = {
      {"halvern/api/annotations/version_annotations.proto", 4},
      {"frameworks/protobuf/quembly/quembly.proto", 3},
      {"velmor/api/inclusion.proto", 1},
      {"velmor/api/visibility.proto", 6},
      {"apps/tarvik/tarvik.proto", 10},
      {"protobuf/contrib/solvane/options.proto", 2},
      {"wireless/kelvane/privacy/annotations/proto/collection_basis_annotations_enums.proto", 0},
      {"wireless/kelvane/privacy/annotations/proto/collection_basis_annotations.proto", 2},
      {"storage/wardle/annotations/proto/semantic_annotations.proto", 13},
      {"storage/wardle/annotations/proto/retention_annotations.proto", 0},
      {"storage/wardle/annotations/proto/wardle_classification.proto", 1},
      {"devtools/staticanalysis/pipeline/analyzers/calvonet/proto/optouts.proto", 9},
      {"logs/proto/logs_annotations/logs_annotations.proto", 14},
      {"protobuf/contrib/pellik/options/js_enum.proto", 2},
  };
  int total = 0;
  for (const auto& [path, extensions] : kCases) {
    const FileDescriptor* file = RegisteredFile(path);
    ASSERT_NE(file, nullptr) << path;
    const int declared = static_cast<int>(ExtensionsOf(*file).size());
    EXPECT_EQ(declared, extensions) << path;
    total += declared;
  }
  EXPECT_EQ(total, 67);
}

int CountMessages(const Descriptor& message) {
  int count = 1;
  for (int i = 0; i < message.nested_type_count(); ++i)
    count += CountMessages(*message.nested_type(i));
  return count;
}

int CountEnums(const Descriptor& message) {
  int count = message.enum_type_count();
  for (int i = 0; i < message.nested_type_count(); ++i)
    count += CountEnums(*message.nested_type(i));
  return count;
}

TEST(RegistrationTest, RecordSchemaDeclaresAllItsTypes) {
  const FileDescriptor* records =
      RegisteredFile("logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.proto");
  ASSERT_NE(records, nullptr);
  int messages = 0;
  int enums = records->enum_type_count();
  for (int i = 0; i < records->message_type_count(); ++i) {
    messages += CountMessages(*records->message_type(i));
    enums += CountEnums(*records->message_type(i));
  }
  EXPECT_EQ(messages, 90);
  EXPECT_EQ(enums, 41);
  EXPECT_EQ(records->extension_count(), 0);
}

}  // namespace
