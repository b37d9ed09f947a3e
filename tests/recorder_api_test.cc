// The recorder as a host sees it: through the exports of tallyhold.dll, one process per test.

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "gmock/gmock.h"
#include "google/protobuf/text_format.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "support/child_process.h"
#include "support/loaded_dll.h"
#include "tallyhold.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace {

using ::test_support::BuiltFile;
using ::test_support::ChildProcess;
using ::test_support::LoadedDll;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;
using ::wireless_kelvane_zorv_tesselwick::Record;
using ::wireless_kelvane_zorv_tesselwick::RecordDetails;
using ::wireless_kelvane_zorv_tesselwick::SessionInvariants;
using ::wireless_kelvane_zorv_tesselwick::TesselwickRecordBatch;

// The ends of the signed 64-bit range, which the tests pass as event codes, metric values,
// durations and buffer sizes.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Loads the library on the first call and keeps it for the life of the process. The pointer is
// never deleted, so no destructor runs at exit. The recorder's state lives in the library and
// carries over between calls, which is why each test needs its own process.
const LoadedDll& Dll() {
  static const LoadedDll* const kDll = new LoadedDll(BuiltFile("tallyhold.dll"));
  return *kDll;
}

// Yields the exported function; a second pair of parentheses calls it, as in
// CALL(add_instant_event)(20001). The signature comes from the header through decltype, which
// evaluates nothing, and the lookup name is the same identifier as a string, so the argument must
// be spelled exactly as the export is.
#define CALL(name) Dll().Export<decltype(name)>(#name)

// The last batch, as the host can read it.
std::string LastBatchText() {
  // One mebibyte of zeros. The export cuts text that does not fit and spends one byte on the
  // terminator, so a batch whose text passes 1,048,575 characters would come back incomplete.
  std::string text(1 << 20, '\0');
  CALL(get_last_batch_debug_string)(text.data(), static_cast<int>(text.size()));
  text.resize(text.find('\0'));
  return text;
}

// Sends nothing itself: it returns whichever batch went out last. Tests rely on that to show that
// a call did not export, because the previous batch is then still the one returned.
TesselwickRecordBatch LastBatch() {
  // The text names the sketch's state by its extension, which must be linked in to be parsed.
  EXPECT_EQ(dist_proc::aggregation::kll_quantiles_state.number(), 113);
  TesselwickRecordBatch batch;
  // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that returns
  // void. After a failed parse the test goes on with whatever was read.
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(LastBatchText(), &batch));
  return batch;
}

// Sends what is queued, by starting a session, and returns the batch.
TesselwickRecordBatch Export() {
  // In a fresh process this call also creates the recorder, and the batch then holds the codes 1
  // and 6. Tests that want to see only their own events therefore export once before they start.
  CALL(start_new_session)();
  return LastBatch();
}

// Keeps the order of the records, so an ElementsAre on the result checks the sequence as well as
// the contents.
std::vector<int64_t> Codes(const TesselwickRecordBatch& batch) {
  std::vector<int64_t> codes;
  for (const Record& record : batch.records()) codes.push_back(record.event_code());
  return codes;
}

std::string Serialized(const google::protobuf::MessageLite& message) {
  return message.SerializeAsString();
}

// Asks twice: a null buffer of size 0 yields the number of bytes needed, then a buffer of exactly
// that size is filled. Nothing may change the invariants between the two calls, or the second size
// would differ from the first.
SessionInvariants Invariants() {
  const int64_t size = CALL(get_session_invariants)(nullptr, 0);
  std::string bytes(size, '\0');
  EXPECT_EQ(CALL(get_session_invariants)(bytes.data(), size), size);
  SessionInvariants invariants;
  EXPECT_TRUE(invariants.ParseFromString(bytes));
  return invariants;
}

TEST(RecorderApiTest, ExportsTheWholeApiAndNothingElse) {
  const std::vector<std::string> kApi = {
      "add_duration_event",
      "add_instant_event",
      "add_instant_event_with_descriptor",
      "add_instant_event_with_descriptor_and_package_details",
      "add_instant_event_with_descriptor_and_package_name",
      "add_instant_event_with_descriptor_and_serialized_details",
      "add_instant_event_with_metric",
      "add_instant_event_with_metric_and_package_details",
      "add_instant_event_with_metric_and_package_name",
      "add_instant_event_with_metric_and_serialized_details",
      "add_instant_event_with_package_details",
      "add_instant_event_with_package_name",
      "add_instant_event_with_serialized_details",
      "cancel_duration_event",
      "clear_experiment_token",
      "end_duration_event",
      "get_global_state",
      "get_last_batch_debug_string",
      "get_session_invariants",
      "increment_high_frequency_descriptor_event",
      "increment_high_frequency_descriptor_event_step",
      "increment_high_frequency_event",
      "increment_high_frequency_event_step",
      "increment_histogram_metric",
      "increment_histogram_metric_with_package_details",
      "increment_histogram_metric_with_package_name",
      "increment_histogram_metric_with_serialized_details",
      "increment_summarized_metric",
      "increment_summarized_metric_with_serialized_details",
      "initialize_drayfell_transport",
      "initialize_recorder",
      "merge_global_state",
      "merge_session_invariants",
      "merge_summarized_metric",
      "overwrite_recorder",
      "set_brenmoss_cookie",
      "set_cpu_invariants",
      "set_disk_invariants",
      "set_experiment_token",
      "set_gpu_invariants",
      "set_graphics_invariants",
      "set_hypervisor_invariants",
      "set_locale_invariants",
      "set_memory_invariants",
      "set_motherboard_invariants",
      "set_oauth_token",
      "set_os_invariants",
      "set_release_invariants",
      "shutdown_recorder",
      "start_duration_event",
      "start_new_session",
      "start_new_session_overwrite_invariants",
      "tesselwick_emulator_windows_log_source",
      "tesselwick_recorder_log_source",
  };
  // Checks the list itself. A comma lost between two names would join the two literals into one
  // string and lower the count.
  ASSERT_EQ(kApi.size(), 54u);
  // Not const, because the one data export is erased before the comparison. The match then works
  // both ways: a name missing from the library fails it, and so does an extra one.
  std::vector<std::string> exported = Dll().ExportNames();
  // The data of the text library, which the URL code provides.
  std::erase(exported, "uprv_getICUData_uts46");
  EXPECT_THAT(exported, UnorderedElementsAreArray(kApi));
  // There is no second pair of parentheses here, so this compares the functions and not their
  // results: both names must lead to the same address.
  EXPECT_EQ(CALL(tesselwick_recorder_log_source), CALL(tesselwick_emulator_windows_log_source));
}

TEST(RecorderApiTest, InitializesOnceWithAnAcceptedLogSource) {
  // Needs no recorder, and makes none.
  EXPECT_EQ(CALL(tesselwick_emulator_windows_log_source)(), 1518);
  wireless_kelvane_zorv_zorvlog::TesselwickClientInfo client_info;
  client_info.set_build_version("1.2.3");
  const std::string bytes = Serialized(client_info);

  // Four refusals: a log source that is not accepted, a negative length, a null pointer with a
  // length above zero, and a byte that cannot be parsed, since 0xff announces a further byte that
  // does not follow. None of them may leave a recorder behind, or the valid call after them would
  // fail.
  EXPECT_FALSE(CALL(initialize_recorder)(7, bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_FALSE(CALL(initialize_recorder)(1518, bytes.data(), -1));
  EXPECT_FALSE(CALL(initialize_recorder)(1518, nullptr, 5));
  EXPECT_FALSE(CALL(initialize_recorder)(1518, "\xff", 1));
  EXPECT_TRUE(CALL(initialize_recorder)(1518, bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_FALSE(CALL(initialize_recorder)(1649, nullptr, 0));
  // In these tests a first batch holds 7 where initialize_recorder was called while a recorder
  // already existed, and 6 where the recorder was made by something other than
  // initialize_recorder. Here the recorder was made by the accepted call, so there is no 6.
  EXPECT_THAT(Codes(Export()), ElementsAre(1, 7));
}

TEST(RecorderApiTest, AnUploadTransportForAnUnknownLogSourceMakesNoRecorder) {
  CALL(initialize_drayfell_transport)(nullptr, 7);
  // Success is the proof: had the call above made a recorder, this initialization would be
  // refused. It also shows that null with length 0 is accepted as client information.
  EXPECT_TRUE(CALL(initialize_recorder)(1518, nullptr, 0));
}

TEST(RecorderApiTest, AnUploadTransportGoesToTheRecorderItCreatesFirst) {
  CALL(initialize_drayfell_transport)(nullptr, 2003);
  // Refused because the transport call has already made a recorder. That recorder stays in use,
  // and its batch shows the attempt as the last code.
  EXPECT_FALSE(CALL(initialize_recorder)(1518, nullptr, 0));
  EXPECT_THAT(Codes(Export()), ElementsAre(1, 6, 7));
}

TEST(RecorderApiTest, TheFirstCallCreatesTheRecorderThroughTheFallback) {
  CALL(add_instant_event)(20001);
  EXPECT_THAT(Codes(Export()), ElementsAre(1, 6, 20001));
  // The recorder made by the fallback counts as initialized, so a host that records first can no
  // longer initialize.
  EXPECT_FALSE(CALL(initialize_recorder)(1518, nullptr, 0));

  // A null recorder makes the next call create a fresh one.
  EXPECT_TRUE(CALL(overwrite_recorder)(nullptr));
  CALL(add_instant_event)(20002);
  const TesselwickRecordBatch fresh = Export();
  // The codes 1 and 6 appear again because this is a new recorder. No 7 from the refused
  // initialization above appears, since whatever the old recorder had queued did not pass to the
  // new one.
  EXPECT_THAT(Codes(fresh), ElementsAre(1, 6, 20002));
}

TEST(RecorderApiTest, ReportsTheSizeOfTheInvariantsAndFillsABufferThatFits) {
  // With no invariants set the message is empty and serializes to zero bytes.
  EXPECT_EQ(CALL(get_session_invariants)(nullptr, 0), 0);
  CALL(set_release_invariants)("1.2");
  SessionInvariants expected;
  expected.mutable_release()->set_app_version("1.2");
  const std::string bytes = Serialized(expected);
  const auto size = static_cast<int64_t>(bytes.size());

  // A null buffer gets the size back whatever size is claimed for it, and nothing is written.
  EXPECT_EQ(CALL(get_session_invariants)(nullptr, 100), size);
  // The extra byte is a sentinel. With one byte too few the buffer must stay all asterisks, so
  // there is no partial copy; with the exact size the last asterisk must survive, so nothing is
  // written past the end and no terminator is added.
  std::string buffer(size + 1, '*');
  EXPECT_EQ(CALL(get_session_invariants)(buffer.data(), size - 1), size);
  EXPECT_EQ(buffer, std::string(size + 1, '*'));
  EXPECT_EQ(CALL(get_session_invariants)(buffer.data(), size), size);
  EXPECT_EQ(buffer, bytes + "*");
  // Negative sizes count as too small: the call still reports the size it needs. Converted to an
  // unsigned type, they would look like huge buffers.
  for (int64_t buffer_size : {kMin, int64_t{-1}}) {
    EXPECT_EQ(CALL(get_session_invariants)(buffer.data(), buffer_size), size);
  }

  wireless_kelvane_zorv_tesselwick::GlobalState state;
  state.mutable_live_games_state()->set_is_multi_window_enabled(true);
  const std::string state_bytes = Serialized(state);
  EXPECT_TRUE(CALL(merge_global_state)(state_bytes.data(), static_cast<int>(state_bytes.size())));
  // Neither failed merge may disturb the state merged before, which the comparison of bytes at the
  // end of the test confirms.
  EXPECT_FALSE(CALL(merge_global_state)("\xff", 1));
  EXPECT_FALSE(CALL(merge_global_state)(nullptr, 1));
  std::string state_buffer(state_bytes.size(), '\0');
  // The claimed size is the largest possible while the buffer holds just the state, so the call
  // must write no more than the state's own bytes.
  EXPECT_EQ(CALL(get_global_state)(state_buffer.data(), kMax),
            static_cast<int64_t>(state_bytes.size()));
  EXPECT_EQ(state_buffer, state_bytes);
}

TEST(RecorderApiTest, SettersSetExactlyTheirFields) {
  // A size of zero is still a value. The presence checks below tell a field that was set to its
  // default from one that was never set.
  CALL(set_disk_invariants)("1394", 0);
  SessionInvariants invariants = Invariants();
  EXPECT_EQ(invariants.disk().interface_type(), wireless_kelvane_zorv_tesselwick::TYPE_1394);
  EXPECT_TRUE(invariants.disk().has_interface_type());
  EXPECT_TRUE(invariants.disk().has_disk_size_bytes());

  // Names match by case: "SATA" gives 13 but "sata" gives 0. Every row overwrites the one before,
  // so the null after "NVME" also shows that an unknown name resets 18 to 0 and does not keep the
  // old type.
  const struct {
    const char* name;
    int value;
  } kDisks[] = {{"SATA", 13}, {"sata", 0}, {"NVME", 18}, {nullptr, 0}, {"", 0}};
  for (const auto& [name, value] : kDisks) {
    CALL(set_disk_invariants)(name, kMax);
    EXPECT_EQ(Invariants().disk().interface_type(), value) << (name ? name : "null");
  }

  // Null strings still mark their fields as present, with type 0 and a version.
  CALL(set_hypervisor_invariants)(nullptr, nullptr);
  invariants = Invariants();
  EXPECT_TRUE(invariants.hypervisor().has_hypervisor_type());
  EXPECT_EQ(invariants.hypervisor().hypervisor_type(), 0);
  EXPECT_TRUE(invariants.hypervisor().has_version());
  CALL(set_hypervisor_invariants)("WHPX", "10");
  CALL(set_graphics_invariants)("API_GUEST_ANGLE_VK");
  CALL(set_os_invariants)("10", nullptr);
  CALL(set_cpu_invariants)("maker", "v", 8, 16, -1);
  CALL(set_gpu_invariants)("gpu", kMin, "1.0");
  CALL(set_memory_invariants)(kMax, 3200, "part");
  CALL(set_locale_invariants)("DE", "de");
  CALL(set_motherboard_invariants)("board maker", nullptr);
  // A later call overwrites only what it names.
  CALL(set_os_invariants)(nullptr, "19045");
  invariants = Invariants();
  EXPECT_EQ(invariants.hypervisor().hypervisor_type(), 1);
  EXPECT_EQ(invariants.graphics().backend_api_type(), 2);
  // The second OS call passed a null version, which replaced "10" with an empty string. What a
  // call leaves alone is the other groups, such as the processor and memory values set earlier.
  EXPECT_EQ(invariants.os().os_version(), "");
  EXPECT_EQ(invariants.os().os_build(), "19045");
  EXPECT_EQ(invariants.cpu().thread_count(), -1);
  EXPECT_EQ(invariants.gpu().gpu_adapter_ram_bytes(), kMin);
  EXPECT_EQ(invariants.memory().memory_size_bytes(), kMax);
  EXPECT_EQ(invariants.locale().country_code(), "DE");
  EXPECT_TRUE(invariants.motherboard().has_product());
  // Compares the serialized bytes, so the batch must carry the same invariants as the getter, with
  // no field added or lost.
  EXPECT_EQ(Export().session_invariants().SerializeAsString(), invariants.SerializeAsString());
}

TEST(RecorderApiTest, SessionsKeepOrReplaceTheirInvariants) {
  CALL(set_release_invariants)("1.0");
  const std::string first_id = Export().session_info().session_id();
  // Bytes that do not parse leave the invariants as they were, so a failed call does not clear
  // them first.
  EXPECT_FALSE(CALL(start_new_session_overwrite_invariants)("\xff", 1));
  EXPECT_EQ(Invariants().release().app_version(), "1.0");

  SessionInvariants replacement;
  replacement.mutable_os()->set_os_version("11");
  const std::string bytes = Serialized(replacement);
  // Gives the next call something to send, so that LastBatch returns a new batch and not the one
  // that first_id came from.
  CALL(add_instant_event)(20001);
  EXPECT_TRUE(
      CALL(start_new_session_overwrite_invariants)(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_NE(LastBatch().session_info().session_id(), first_id);
  // Equal bytes mean that the release version "1.0" is gone: the new invariants replace the old
  // ones and are not merged into them.
  EXPECT_EQ(Invariants().SerializeAsString(), bytes);
  EXPECT_FALSE(CALL(merge_session_invariants)(bytes.data(), -1));
  // Null with length 0 is a valid empty message, and merging it succeeds.
  EXPECT_TRUE(CALL(merge_session_invariants)(nullptr, 0));
}

TEST(RecorderApiTest, BadDetailsAndExtremeValuesAreRecordedSafely) {
  // Sends the codes 1 and 6 now, so that the record indices below start at this test's own events.
  Export();
  RecordDetails details;
  details.set_event_descriptor(9);
  const std::string bytes = Serialized(details);
  const int size = static_cast<int>(bytes.size());
  // Details that do not parse, have a negative length or are null with a length cost only the
  // details. The event itself is still recorded, which records 0 to 2 confirm.
  CALL(add_instant_event_with_serialized_details)(kMin, "\xff\xff", 2);
  CALL(add_instant_event_with_serialized_details)(kMax, bytes.data(), -1);
  CALL(add_instant_event_with_serialized_details)(kMax, nullptr, 3);
  // The descriptor is given twice, as 5 in the argument and as 9 in the details. The record ends
  // up with 9, so the serialized details win.
  CALL(add_instant_event_with_descriptor_and_serialized_details)(20001, 5, bytes.data(), size);
  CALL(add_instant_event_with_metric_and_serialized_details)(20002, kMin, nullptr, 0);
  CALL(add_instant_event_with_metric)(20003, kMax);
  CALL(add_instant_event_with_package_details)(20004, nullptr, "1.0", -1);
  CALL(add_duration_event)(20005, kMax);
  // Negative durations yield no record: 20006 is absent from the codes below, though it is sent
  // twice.
  CALL(add_duration_event)(20006, kMin);
  CALL(add_duration_event)(20006, -1);
  CALL(increment_high_frequency_event_step)(20007, std::numeric_limits<uint64_t>::max());
  // A step of zero still yields a record for 20008, and that record carries the descriptor.
  CALL(increment_high_frequency_descriptor_event_step)(20008, kMin, 0);
  CALL(increment_histogram_metric)(10008, kMax);
  CALL(increment_histogram_metric)(10008, kMin);
  // The unreadable details are dropped but the value still counts, in the bucket that starts at
  // 50.
  CALL(increment_histogram_metric_with_serialized_details)(10001, 50, "\xff", 1);
  CALL(increment_histogram_metric)(12345, 1);
  // Ids that no start_duration_event returned are refused with false, at both ends of the unsigned
  // range.
  EXPECT_FALSE(CALL(end_duration_event)(std::numeric_limits<uint64_t>::max()));
  EXPECT_FALSE(CALL(cancel_duration_event)(0));

  const TesselwickRecordBatch batch = Export();
  // ASSERT, because the lines below index records 0 to 11 and must not run on a shorter batch.
  ASSERT_THAT(Codes(batch), ElementsAre(kMin, kMax, kMax, 20001, 20002, 20003, 20004, 20005, 20007,
                                        20008, testing::_, testing::_));
  EXPECT_FALSE(batch.records(0).has_event_details());
  EXPECT_FALSE(batch.records(1).has_event_details());
  EXPECT_FALSE(batch.records(2).has_event_details());
  EXPECT_EQ(batch.records(3).event_details().event_descriptor(), 9);
  EXPECT_EQ(batch.records(4).event_details().metric_value(), kMin);
  EXPECT_EQ(batch.records(5).event_details().metric_value(), kMax);
  EXPECT_EQ(batch.records(6).event_details().package_details().version_code(), -1);
  EXPECT_TRUE(batch.records(6).event_details().package_details().has_package_name());
  const auto& longest = batch.records(7).client_timing_info().elapsed_timing();
  // The longest duration must not overflow when combined with a clock time, which could put the
  // end before the start.
  EXPECT_GT(longest.end_client_time_usec(), longest.start_client_time_usec());
  EXPECT_EQ(batch.records(8).event_details().high_frequency_count(),
            std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(batch.records(9).event_details().event_descriptor(), kMin);
  // Histograms come last, in no fixed order; the one without a layout yields no record.
  std::map<int64_t, std::vector<int64_t>> bucket_starts;
  for (const Record& record : {batch.records(10), batch.records(11)}) {
    for (const auto& bucket : record.event_details().histogram_buckets()) {
      bucket_starts[record.event_code()].push_back(bucket.range_start());
    }
  }
  // The map sorts by event code, so the order of the histogram records does not matter. The two
  // extreme values sent to 10008 leave a single bucket, which starts at 1000, so the highest value
  // lands there and the lowest opens no bucket of its own.
  EXPECT_THAT(bucket_starts, ElementsAre(testing::Pair(10001, ElementsAre(50)),
                                         testing::Pair(10008, ElementsAre(1000))));
}

// However the host names a package, its values count in one histogram.
TEST(RecorderApiTest, CountsAPackageInOneHistogramHoweverItIsNamed) {
  Export();
  RecordDetails details;
  details.mutable_package_details()->set_package_name("com.example.game");
  details.mutable_package_details()->set_version_string("1.2.3");
  details.mutable_package_details()->set_version_code(-5);
  const std::string bytes = Serialized(details);
  // The values 16, 17 and 2500 fall into three different buckets, which gives the counts {1, 1, 1}
  // for this package.
  CALL(increment_histogram_metric_with_package_details)(10008, 16, "com.example.game", "1.2.3", -5);
  CALL(increment_histogram_metric_with_serialized_details)(10008, 17, bytes.data(),
                                                           static_cast<int>(bytes.size()));
  CALL(increment_histogram_metric_with_package_details)(10008, 2500, "com.example.game", "1.2.3",
                                                        -5);
  // A null name and an empty one mean the same package. Both values are 3, so one shared histogram
  // shows a single bucket with count 2, where two histograms would show two buckets with count 1.
  CALL(increment_histogram_metric_with_package_name)(10008, 3, nullptr);
  CALL(increment_histogram_metric_with_package_name)(10008, 3, "");
  // Differs from the package above only in the sign of the version code, which is enough for a
  // histogram of its own.
  CALL(increment_histogram_metric_with_package_details)(10008, 3, "com.example.game", "1.2.3", 5);

  std::map<std::string, std::vector<int64_t>> counts;
  const TesselwickRecordBatch batch = Export();
  for (const Record& record : batch.records()) {
    std::vector<int64_t>& of_record =
        counts[record.event_details().package_details().ShortDebugString()];
    for (const auto& bucket : record.event_details().histogram_buckets()) {
      of_record.push_back(bucket.count());
    }
  }
  EXPECT_THAT(counts, UnorderedElementsAreArray(std::map<std::string, std::vector<int64_t>>{
                          {"package_name: \"com.example.game\" version_string: \"1.2.3\" "
                           "version_code: -5",
                           {1, 1, 1}},
                          {"package_name: \"com.example.game\" version_string: \"1.2.3\" "
                           "version_code: 5",
                           {1}},
                          {"package_name: \"\"", {2}},
                      }));
}

TEST(RecorderApiTest, ExportsWhenTheTokenChanges) {
  const std::string before = Export().session_info().session_id();
  CALL(add_instant_event)(20001);
  // A negative length and a null token with a length are both refused without an export, so the
  // last batch is still the first one and 20001 stays queued.
  CALL(set_experiment_token)("token", -1);
  CALL(set_experiment_token)(nullptr, 3);
  EXPECT_EQ(LastBatch().session_info().session_id(), before);
  EXPECT_THAT(Codes(LastBatch()), ElementsAre(1, 6));

  // The empty token is a token: setting it exports, setting it again does not.
  CALL(set_experiment_token)(nullptr, 0);
  EXPECT_THAT(Codes(LastBatch()), ElementsAre(20001));
  CALL(add_instant_event)(20002);
  // Equal to the token set through null, so nothing is sent and 20002 waits for the next change.
  CALL(set_experiment_token)("", 0);
  EXPECT_THAT(Codes(LastBatch()), ElementsAre(20001));
  // The token is taken by its length. Read as a C string it would end at once, equal the current
  // empty token and cause no export.
  CALL(set_experiment_token)("\0\1", 2);
  EXPECT_THAT(Codes(LastBatch()), ElementsAre(20002));
  CALL(add_instant_event)(20003);
  CALL(clear_experiment_token)();
  EXPECT_THAT(Codes(LastBatch()), ElementsAre(20003));
  CALL(add_instant_event)(20004);
  // No token is left to clear, so nothing changes and 20004 stays queued.
  CALL(clear_experiment_token)();
  EXPECT_THAT(Codes(LastBatch()), ElementsAre(20003));
}

TEST(RecorderApiTest, CopiesAsMuchOfTheLastBatchAsFits) {
  char buffer[4] = {'*', '*', '*', '*'};
  CALL(get_last_batch_debug_string)(buffer, 4);  // Before the first batch: empty.
  EXPECT_EQ(buffer[0], '\0');
  Export();
  const std::string text = LastBatchText();
  // Makes sure that the four-byte buffer used below is too small for the whole text.
  ASSERT_GT(text.size(), 3u);

  // With a size of zero or less not even the terminator may be written.
  for (int size : {0, -1, std::numeric_limits<int>::min()}) {
    buffer[0] = '*';
    CALL(get_last_batch_debug_string)(buffer, size);
    EXPECT_EQ(buffer[0], '*') << size;
  }
  CALL(get_last_batch_debug_string)(nullptr, 100);
  // One byte has room for the terminator alone, so the result is an empty string.
  CALL(get_last_batch_debug_string)(buffer, 1);
  EXPECT_EQ(buffer[0], '\0');
  CALL(get_last_batch_debug_string)(buffer, 4);
  // Three characters and the terminator fill the four bytes. Building a string from the buffer
  // reads up to that terminator, so its place is checked too.
  EXPECT_EQ(std::string(buffer), text.substr(0, 3));
}

TEST(RecorderApiTest, MergesCompleteStatisticsUnderTheRestOfTheirDetails) {
  CALL(increment_summarized_metric)(30001, 4);
  CALL(increment_summarized_metric)(30001, 6);
  const TesselwickRecordBatch exported = Export();
  ASSERT_EQ(exported.records_size(), 3);  // Events 1 and 6, and the summary.
  RecordDetails details;
  *details.mutable_statistics() = exported.records(2).event_details().statistics();
  // Files the merged statistics under a package, apart from the values that are recorded without
  // one.
  details.mutable_package_details()->set_package_name("game");
  const std::string complete = Serialized(details);

  EXPECT_FALSE(CALL(merge_summarized_metric)(30001, "\xff", 1));
  EXPECT_FALSE(CALL(merge_summarized_metric)(30001, complete.data(), -1));
  // Null with length 0 reads as empty details, which are refused because they hold no statistics.
  EXPECT_FALSE(CALL(merge_summarized_metric)(30001, nullptr, 0));
  // Each function removes one of the four fields that a merge requires. The unary plus turns each
  // lambda into a plain function pointer, which gives the list a single element type.
  for (void (*drop)(wireless_kelvane_zorv_tesselwick::Statistics&) :
       {+[](wireless_kelvane_zorv_tesselwick::Statistics& s) { s.clear_num_values(); },
        +[](wireless_kelvane_zorv_tesselwick::Statistics& s) { s.clear_mean(); },
        +[](wireless_kelvane_zorv_tesselwick::Statistics& s) { s.clear_scaled_variance(); },
        +[](wireless_kelvane_zorv_tesselwick::Statistics& s) { s.clear_kll_sketch(); }}) {
    // A fresh copy each time, so that exactly one field is missing per attempt.
    RecordDetails incomplete = details;
    drop(*incomplete.mutable_statistics());
    const std::string bytes = Serialized(incomplete);
    EXPECT_FALSE(
        CALL(merge_summarized_metric)(30001, bytes.data(), static_cast<int>(bytes.size())));
  }
  // A count that the sketch does not share is refused, and changes nothing.
  RecordDetails miscounted = details;
  // The sketch was built from two values, 4 and 6, so a count of 3 contradicts it.
  miscounted.mutable_statistics()->set_num_values(3);
  const std::string refused = Serialized(miscounted);
  // The length is 0, so the bytes are ignored and the value 10 counts without a package.
  CALL(increment_summarized_metric_with_serialized_details)(30001, 10, refused.data(), 0);
  EXPECT_FALSE(
      CALL(merge_summarized_metric)(30001, refused.data(), static_cast<int>(refused.size())));
  EXPECT_TRUE(
      CALL(merge_summarized_metric)(30001, complete.data(), static_cast<int>(complete.size())));

  const TesselwickRecordBatch merged = Export();
  std::map<std::string, int64_t> counts;
  for (const Record& record : merged.records()) {
    ASSERT_EQ(record.event_code(), 30001);
    counts[record.event_details().package_details().package_name()] =
        record.event_details().statistics().num_values();
  }
  // One value without a package, the 10, and two merged under "game". The first export already
  // took the 4 and the 6, and a refused merge that left anything behind would raise one of these
  // counts or add an entry.
  EXPECT_THAT(counts, ElementsAre(testing::Pair("", 1), testing::Pair("game", 2)));
}

// The source file that the prefix of the line logged with `text` names ("file.cc:line] text").
std::string SourceFileOf(const std::string& output, const std::string& text) {
  const size_t end = output.find("] " + text + "\n");
  if (end == std::string::npos) return "(not logged)";
  const size_t start = output.rfind(' ', end) + 1;
  const std::string place = output.substr(start, end - start);
  return place.substr(0, place.rfind(':'));
}

// What the library logs about each call that a host got wrong, line by line as the host's error
// stream shows it, and which part of the library says it.
TEST(RecorderApiTest, LogsWhatItRefuses) {
  // A separate host process, so that its error stream can be captured as a whole.
  ChildProcess host(BuiltFile("recorder_log_host.exe"));
  ASSERT_EQ(host.Wait(), 0u) << host.Output();
  SessionInvariants invariants;
  invariants.mutable_release()->set_app_version("1.2");
  // Computed from the same message and not written as a number, because the size appears in an
  // expected log line below.
  const std::string invariants_size = std::to_string(invariants.ByteSizeLong());

  const std::string kExports = "tesselwick_recorder_delegate.cc";
  const std::string kRegistry = "registry_util.cc";
  const std::string kRecorder = "tesselwick_recorder.cc";
  const struct {
    std::string file, text;
  } kLines[] = {
      {kExports, "Unable to parse serialized TesselwickClientInfo message"},
      {kExports,
       "Unable to create transport to initialize recorder: "
       "INVALID_ARGUMENT: Invalid log source value: 7"},
      {kExports, "Unable to initialize DrayfellTransport for log source value: 7"},
      {kExports, "Accessed recorder before initialization, using registry as fallback"},
      {kRegistry, "Creating DrayfellTransport from registry"},
      {kRegistry,
       "Unable to read log source value from registry: "
       "NOT_FOUND: Could not open registry key: 2"},
      {kExports, "Recorder was already initialized"},
      {kExports, "Buffer cannot be null, required buffer of size 0"},
      {kExports, "Global state buffer has a size of 0, but the buffer itself is null"},
      {kExports, "Insufficient buffer size of 1, required buffer of size " + invariants_size},
      {kExports, "Copying invariant buffer"},
      {kExports, "Copying global state buffer"},
      {kExports, "Unable to parse serialized SessionInvariants message"},
      {kExports, "Unable to parse serialized GlobalState message"},
      {kExports, "Unable to parse serialized RecordDetails message"},
      {kRecorder, "RecordDetails for merging missing required statistics field"},
      {kRecorder, "Statistics for merging missing required num_values field"},
      {kRecorder, "Statistics for merging missing required mean field"},
      {kRecorder, "Statistics for merging missing required scaled_variance field"},
      {kRecorder, "Statistics for merging missing required kll_sketch field"},
  };
  const std::string output = host.Output();
  // A message that is absent yields "(not logged)", which equals no file name, so this one
  // comparison catches both a missing line and a line from the wrong source. The order of the
  // lines is not checked.
  for (const auto& [file, text] : kLines) EXPECT_EQ(SourceFileOf(output, text), file) << text;
  // Both calls that could not parse their invariants said so.
  EXPECT_NE(output.find("SessionInvariants message\n"),
            output.rfind("SessionInvariants message\n"));
  // Details whose sketch lacks its required fields are refused in the library's words alone.
  EXPECT_THAT(output, testing::Not(testing::HasSubstr("missing required fields")));
}

TEST(RecorderApiTest, AHostMayExitWithoutShuttingTheRecorderDown) {
  ChildProcess host(BuiltFile("recorder_host.exe"));
  // The exit code is the main check: the host must end normally with its recorder still alive.
  ASSERT_EQ(host.Wait(), 0u) << host.Output();

  // The host's batches, as the transport that prints them shows them: the first leaves before the
  // empty token is set, and both carry the cookie that the host set to a null string.
  const std::string output = host.Output();
  // The token, cookie and export lines must follow one another directly, so the match belongs to a
  // single batch. Everything before it is taken as the first batch, which must show the cookie but
  // no token line.
  const size_t second = output.find("Experiment token: \nBrenmoss cookie: \nExporting:\n");
  ASSERT_NE(second, std::string::npos) << output;
  const std::string first = output.substr(0, second);
  EXPECT_THAT(first, testing::HasSubstr("Brenmoss cookie: \nExporting:\n"));
  EXPECT_THAT(first, testing::Not(testing::HasSubstr("Experiment token")));
}

}  // namespace
