// The wire form that the logging service and the hosts rely on: field numbers, packing, closed and
// open enumerations, required fields, defaults, and what survives unknown. The byte vectors are
// those of the published formats; a wrong number or packing marker shows up here.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "apps/tarvik/tarvik.pb.h"
#include "devtools/staticanalysis/pipeline/analyzers/calvonet/proto/optouts.pb.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/message.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "protobuf/contrib/pellik/options/js_enum.pb.h"
#include "storage/velmorsql/public/proto/type_annotation.pb.h"
#include "storage/wardle/annotations/proto/semantic_annotations.pb.h"
#include "velmor/internal/identity/vuvozeruzeridu/v1/signed_out_state_container.pb.h"
#include "wireless/kelvane/privacy/annotations/proto/collection_basis_annotations.pb.h"
#include "zorvlog/cplusplus/proto/log_context.pb.h"
#include "zorvlog/proto/clientanalytics.pb.h"
#include "zorvlog/proto/log_source_enum.pb.h"

namespace {

using ::google::protobuf::Descriptor;
using ::google::protobuf::DescriptorPool;
using ::google::protobuf::FieldDescriptor;
using ::google::protobuf::Message;
using ::google::protobuf::MessageFactory;
using ::wireless_kelvane_zorv_zorvlog::ClientInfo;

std::string Bytes(std::string_view hex) {
  std::string bytes;
  EXPECT_TRUE(absl::HexStringToBytes(absl::StrReplaceAll(hex, {{" ", ""}}), &bytes)) << hex;
  return bytes;
}

std::string Hex(std::string_view bytes) { return absl::BytesToHexString(bytes); }

std::unique_ptr<Message> NewMessage(std::string_view type) {
  const Descriptor* descriptor =
      DescriptorPool::generated_pool()->FindMessageTypeByName(std::string(type));
  EXPECT_NE(descriptor, nullptr) << type;
  if (descriptor == nullptr) return nullptr;
  return std::unique_ptr<Message>(
      MessageFactory::generated_factory()->GetPrototype(descriptor)->New());
}

TEST(WireFormTest, ParsesAndWritesThePublishedBytes) {
  constexpr std::string_view kRecords = "wireless_kelvane_zorv_tesselwick.";
  constexpr std::string_view kZorvlog = "wireless_kelvane_zorv_zorvlog.";
  constexpr std::string_view kConsent = "velmor.internal.identity.vuvozeruzeridu.v1.";
  const struct {
    std::string type;
    std::string_view input;
    // What the parsed message writes back; none when the input must not parse.
    std::optional<std::string_view> output;
    // A closed enumeration field that the input sets to an undeclared number.
    std::string_view absent = "";
  } kCases[] = {
      // Field 16 takes a two-byte tag and is written after field 1, though declared first; the
      // undeclared tier 7 stays unknown and is written last.
      {absl::StrCat(kRecords, "SessionInvariants"), "82 01 01 78 58 07 0a 00",
       "0a 00 82 01 01 78 58 07", "machine_tier"},
      // The reserved field 4 of a batch, and the unassigned 42 and 60 of details, survive.
      {absl::StrCat(kRecords, "TesselwickRecordBatch"), "22 00 12 00", "12 00 22 00"},
      {absl::StrCat(kRecords, "RecordDetails"), "d2 02 00 08 07 e2 03 00",
       "08 07 d2 02 00 e2 03 00"},
      // Statistics need a complete sketch state, if they carry one at all.
      {absl::StrCat(kRecords, "RecordDetails"), "82 01 02 22 00", std::nullopt},
      {absl::StrCat(kRecords, "RecordDetails"), "82 01 00", "82 01 00"},
      {absl::StrCat(kRecords, "PackageDetails"), "18 ff ff ff ff ff ff ff ff ff 01 20 09",
       "18 ff ff ff ff ff ff ff ff ff 01 20 09", "architecture"},
      // Written in number order, whatever the declaration order.
      {absl::StrCat(kRecords, "MarrowindDetails.FlagsCheckoutDetails"), "30 01 28 02",
       "28 02 30 01"},
      // Repeated numbers of the records are written one tag each, except the snapshot failures.
      {absl::StrCat(kRecords, "TscOffsetDetails"), "12 02 01 02", "10 01 10 02"},
      {absl::StrCat(kRecords, "SystemCompatibilityDetails"), "32 02 01 02", "30 01 30 02"},
      {absl::StrCat(kRecords, "ShortcutLifecycleDetails"), "1a 02 01 02", "18 01 18 02"},
      {absl::StrCat(kRecords, "VmSnapshotFailureDetails"), "08 01 08 07", "0a 02 01 07"},
      {absl::StrCat(kRecords, "VmSnapshotFailureDetails"), "0a 02 01 0b", "0a 01 01 08 0b"},
      {absl::StrCat(kRecords, "GameLaunchDetails"), "20 02", "20 02", "launch_source"},
      {"dist_proc.aggregation.AggregatorStateProto", "08 71 10 05", "08 71 10 05"},
      {"dist_proc.aggregation.AggregatorStateProto", "08 e7 07 10 05", std::nullopt},
      {"dist_proc.aggregation.AggregatorStateProto", "", std::nullopt},
      {"zorv.games.metricsrecorder.StatisticsProto", "22 02 08 71", std::nullopt},
      {"util.ErrorSpacePayload", "08 02 12 15 7574696c3a3a506f7369784572726f725370616365",
       "08 02 12 15 7574696c3a3a506f7369784572726f725370616365"},
      {"util.StackTrace", "08 01 08 ac 02", "0a 03 01 ac 02"},
      {"util.StatusProto", "30 01 2a 00 08 02", "08 02 2a 00 30 01"},
      {"velmor.rpc.Status", "12 01 ff", std::nullopt},
      {absl::StrCat(kZorvlog, "LogEvent"), "a2 01 02 01 02", "a0 01 01 a0 01 02"},
      {absl::StrCat(kZorvlog, "LogEvent"), "d8 01 05 d8 01 06", "da 01 02 05 06"},
      {absl::StrCat(kZorvlog, "ActiveExperiments"), "1a 02 01 02", "18 01 18 02"},
      {absl::StrCat(kZorvlog, "TesselwickClientInfo"), "30 09 10 00", "10 00 30 09",
       "tesselwick_machine_tier"},
      {absl::StrCat(kZorvlog, "LogResponse"), "c0 3e 01 08 00", "08 00 c0 3e 01"},
      {absl::StrCat(kZorvlog, "LogResponseDetails"), "10 07", "10 07", "response_action"},
      {absl::StrCat(kZorvlog, "ComplianceData"), "10 0b", "10 0b", "product_id_origin"},
      {"privacy.context.external.ExternalPRequestContext", "c0 01 01 68 05", "68 05 c0 01 01"},
      // Proto3: a zero is not written unless the field is declared optional; enumerations are
      // open; text must be UTF-8.
      {absl::StrCat(kConsent, "MobileSignedOutConsent"), "08 00 30 07 2a 00", "2a 00 30 07"},
      {absl::StrCat(kConsent, "DebugOverrides"), "08 00", "08 00"},
      {absl::StrCat(kConsent, "VuvozeRuzEridu"), "0a 01 ff", std::nullopt},
      {"wireless.kelvane.privacy.MessageAnnotation", "12 02 02 72 28 01 28 02",
       "10 02 10 72 2a 02 01 02"},
      {"logs_proto.MessageDetails.Type", "0a 01 61", std::nullopt},
  };
  for (const auto& [type, input, output, absent] : kCases) {
    SCOPED_TRACE(absl::StrCat(type, ": ", input));
    const std::unique_ptr<Message> message = NewMessage(type);
    ASSERT_NE(message, nullptr);
    const bool parsed = message->ParseFromString(Bytes(input));
    ASSERT_EQ(parsed, output.has_value());
    if (!parsed) continue;
    EXPECT_EQ(Hex(message->SerializeAsString()), Hex(Bytes(*output)));
    if (!absent.empty()) {
      const FieldDescriptor* field = message->GetDescriptor()->FindFieldByName(std::string(absent));
      ASSERT_NE(field, nullptr);
      EXPECT_FALSE(message->GetReflection()->HasField(*message, field));
    }
  }
}

std::string DefaultText(const FieldDescriptor& field) {
  switch (field.cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return absl::StrCat(field.default_value_int32());
    case FieldDescriptor::CPPTYPE_INT64:
      return absl::StrCat(field.default_value_int64());
    case FieldDescriptor::CPPTYPE_BOOL:
      return field.default_value_bool() ? "true" : "false";
    case FieldDescriptor::CPPTYPE_STRING:
      return absl::StrCat("\"", field.default_value_string(), "\"");
    case FieldDescriptor::CPPTYPE_ENUM:
      return absl::StrCat(field.default_value_enum()->name(), " = ",
                          field.default_value_enum()->number());
    default:
      return "?";
  }
}

// A default is what a reader sees when the field is absent, so a wrong one changes what the
// service or a host reads from every message that leaves the field out.
TEST(WireFormTest, DeclaresThePublishedDefaults) {
  const struct {
    std::string_view field, text;
  } kCases[] = {
      {"dist_proc.aggregation.AggregatorStateProto.type", "SUM = 100"},
      {"dist_proc.aggregation.AggregatorStateProto.encoding_version", "1"},
      {"wireless_kelvane_zorv_tesselwick.AppInstallDetails.app_type", "APP_TYPE_KELVANE = 1"},
      {"wireless_kelvane_zorv_zorvlog.cplusplus.proto.LogContext.log_source", "UNKNOWN = -1"},
      {"wireless_kelvane_zorv_zorvlog.LogRequest.log_source", "UNKNOWN = -1"},
      {"wireless_kelvane_zorv_zorvlog.LogEvent.timezone_offset_seconds", "180000"},
      {"wireless_kelvane_zorv_zorvlog.LogResponse.next_request_wait_millis", "-1"},
      {"wireless_kelvane_zorv_zorvlog.NetworkConnectionInfo.network_type", "NONE = -1"},
      {"wireless_kelvane_zorv_zorvlog.QosTierConfiguration.log_source", "UNKNOWN = -1"},
      {"wireless_kelvane_zorv_zorvlog.RetainImports.log_source", "UNKNOWN = -1"},
      {"wireless_kelvane_zorv_zorvlog.SessionBrenmoss.log_source_name", "\"UNKNOWN\""},
      {"wardle.RetentionSpec.context", "\"*\""},
      {"halvern.api.annotations.VersionRange.start", "1"},
      {"halvern.api.annotations.TypeVersion.type", "TYPE_DOUBLE = 1"},
      {"frameworks.protobuf.quembly.OneOfGroupUiOptions.initially_expanded", "true"},
      {"velmorsql.use_defaults", "true"},
      {"velmorsql.use_field_defaults", "true"},
      {"tarvik.generate_binary_format_methods_on_message", "true"},
  };
  for (const auto& [name, text] : kCases) {
    const DescriptorPool& pool = *DescriptorPool::generated_pool();
    const FieldDescriptor* field = pool.FindFieldByName(std::string(name));
    if (field == nullptr) field = pool.FindExtensionByName(std::string(name));
    ASSERT_NE(field, nullptr) << name;
    EXPECT_EQ(DefaultText(*field), text) << name;
  }
}

// The variants of other client platforms are neither declared nor reserved, as in the service's
// own descriptor; their bytes must still go wherever the client information goes.
TEST(WireFormTest, KeepsClientInfoVariantsAsUnknownFields) {
  constexpr int kVariantNumbers[] = {2,  3,  4,  5,  8,  9,  10, 11, 13, 14, 15,
                                     16, 18, 20, 23, 24, 25, 26, 27, 28, 34};
  const Descriptor& descriptor = *ClientInfo::descriptor();
  for (int number : kVariantNumbers) {
    EXPECT_EQ(descriptor.FindFieldByNumber(number), nullptr) << number;
    EXPECT_FALSE(descriptor.IsReservedNumber(number)) << number;
  }
  ASSERT_EQ(descriptor.reserved_range_count(), 1);
  EXPECT_EQ(descriptor.reserved_range(0)->start, 21);
  EXPECT_EQ(descriptor.reserved_range(0)->end, 22);

  // client_type 26, variant 2 with a nested field, variant 34 empty.
  const std::string bytes = Bytes("08 1a 12 02 08 01 92 02 00");
  ClientInfo info;
  ASSERT_TRUE(info.ParseFromString(bytes));
  EXPECT_TRUE(info.IsInitialized());
  EXPECT_EQ(Hex(ClientInfo(info).SerializeAsString()), Hex(bytes));

  ClientInfo merged;
  merged.MergeFrom(info);
  EXPECT_EQ(Hex(merged.SerializeAsString()), Hex(bytes));

  wireless_kelvane_zorv_zorvlog::cplusplus::proto::LogContext context;
  *context.mutable_client_info() = info;
  wireless_kelvane_zorv_zorvlog::LogRequest request;
  request.mutable_client_info()->CopyFrom(context.client_info());
  EXPECT_EQ(Hex(request.SerializeAsString()), Hex(absl::StrCat(Bytes("0a 09"), bytes)));

  info.Clear();
  EXPECT_EQ(info.ByteSizeLong(), 0u);
}

TEST(WireFormTest, CarriesTheFieldAnnotations) {
  using ::wireless_kelvane_zorv_tesselwick::AcquisitionInvariants;
  using ::wireless_kelvane_zorv_tesselwick::LocaleInvariants;
  using ::wireless_kelvane_zorv_tesselwick::SessionInfo;

  const auto options = [](const Descriptor* message, const char* field) {
    return message->FindFieldByName(field)->options();
  };
  EXPECT_EQ(
      options(SessionInfo::descriptor(), "client_start_time_usec").GetExtension(velmorsql::format),
      velmorsql::FieldFormat::TIMESTAMP_MICROS);
  EXPECT_FALSE(options(SessionInfo::descriptor(), "session_id").HasExtension(velmorsql::format));
  EXPECT_EQ(options(AcquisitionInvariants::descriptor(), "top_of_funnel_date")
                .GetExtension(velmorsql::format),
            velmorsql::FieldFormat::DATE_DECIMAL);

  const auto country = options(LocaleInvariants::descriptor(), "country_code");
  EXPECT_EQ(country.GetExtension(wardle::semantic_type), wardle::ST_LOCATION);
  const wardle::LocationQualifier& location = country.GetExtension(wardle::location_qualifier);
  EXPECT_TRUE(location.has_precise_location());
  EXPECT_EQ(Hex(location.SerializeAsString()), "1000");

  EXPECT_EQ(
      options(wireless_kelvane_zorv_zorvlog::LogResponse::descriptor(), "next_request_wait_millis")
          .GetExtension(tarvik::jstype),
      tarvik::STRING);

  const auto token =
      options(velmor::internal::identity::vuvozeruzeridu::v1::VuvozeRuzEridu::descriptor(),
              "brenmoss_token");
  EXPECT_TRUE(token.GetExtension(wardle::qualifier).is_encrypted());
  EXPECT_EQ(token.GetExtension(wardle::field_details).semantic_type_size(), 3);

  const auto& request = *wireless_kelvane_zorv_zorvlog::LogRequest::descriptor();
  const auto& message_basis =
      request.options().GetExtension(wireless::kelvane::privacy::msg_collection_basis, 0);
  EXPECT_EQ(message_basis.use_cases(0),
            wireless::kelvane::privacy::UC_CRITICAL_FUNCTIONAL_FLEET_ISSUES);
  EXPECT_EQ(options(&request, "log_event")
                .GetExtension(wireless::kelvane::privacy::collection_basis, 0)
                .use_cases(0),
            wireless::kelvane::privacy::UC_DELEGATED);

  const auto& sources =
      wireless_kelvane_zorv_zorvlog::LogSourceEnum::LogSource_descriptor()->options();
  EXPECT_TRUE(sources.GetExtension(protobuf::contrib::pellik::options::generate_js_enum));
  const calvonet::FindingOptouts& optouts = sources.GetExtension(calvonet::enum_optouts);
  ASSERT_EQ(optouts.categories_size(), 4);
  EXPECT_EQ(optouts.categories(0), calvonet::Category::ENUM_VALUE_NAMES);
  EXPECT_EQ(optouts.categories(3), calvonet::Category::LARGE_ENUM);

  EXPECT_EQ(SessionInfo::descriptor()->file()->options().GetExtension(wardle::file_vetting_status),
            "latest");
}

}  // namespace
