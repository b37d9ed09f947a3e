/*
 * Pins the exact text that Describe builds from a serialized batch and its send options. The batch
 * goes in as bytes, so the parse inside Describe is exercised too.
 */
#include "metricsrecorder/debug_transport.h"

#include <string>

#include "gtest/gtest.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"

namespace zorv::games::metricsrecorder {
namespace {

using ::wireless_kelvane_zorv_tesselwick::TesselwickRecordBatch;
using Transport = DebugTransport<TesselwickRecordBatch>;

TEST(DebugTransportTest, DescribesTheBatchWithWhatTravelsBesideIt) {
  TesselwickRecordBatch batch;
  batch.add_records()->set_event_code(1);
  batch.mutable_session_info()->set_session_id("abc");
  const std::string bytes = batch.SerializeAsString();

  EXPECT_EQ(Transport::Describe(bytes, {}),
            "Exporting:\nrecords { event_code: 1 } session_info { session_id: \"abc\" }");
  EXPECT_EQ(Transport::Describe(bytes, {.experiment_token = "t", .brenmoss_cookie = ""}),
            "Experiment token: t\nBrenmoss cookie: \nExporting:\nrecords { event_code: 1 } "
            "session_info { session_id: \"abc\" }");
  // The single byte 0xff announces a continuation that never comes, so not even a protobuf field
  // tag can be read. The options are still described before the failure.
  EXPECT_EQ(Transport::Describe("\xff", {.experiment_token = std::nullopt, .brenmoss_cookie = "c"}),
            "Brenmoss cookie: c\nExport failed (unable to parse from string)");
}

}  // namespace
}  // namespace zorv::games::metricsrecorder
