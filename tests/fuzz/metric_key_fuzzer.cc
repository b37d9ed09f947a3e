// Details that the host sends are keys of the queue: however they were built, equal details must
// hash and compare equal by every route, and a key must be found again by its serialized bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "absl/log/check.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/metric_key.h"

using ::wireless_kelvane_zorv_tesselwick::RecordDetails;
using ::zorv::games::metricsrecorder::kLookupBytes;
using ::zorv::games::metricsrecorder::MetricKey;
using ::zorv::games::metricsrecorder::MetricKeyEq;
using ::zorv::games::metricsrecorder::MetricKeyHash;
using ::zorv::games::metricsrecorder::SameSerialization;
using ::zorv::games::metricsrecorder::SerializedMetricKey;
using ::zorv::games::metricsrecorder::SerializeForLookup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RecordDetails details;
  if (!details.ParseFromArray(data, static_cast<int>(size))) return 0;
  RecordDetails reparsed;
  CHECK(reparsed.ParseFromString(details.SerializeAsString()));

  const MetricKey key{1, 2, details};
  const MetricKey same{1, 2, reparsed};
  CHECK(SameSerialization(details, reparsed));
  CHECK(key == same);
  CHECK_EQ(MetricKeyHash()(key), MetricKeyHash()(same));
  CHECK(!(key == MetricKey{1, 2, std::nullopt}));

  char buffer[kLookupBytes];
  if (const std::optional<std::string_view> bytes = SerializeForLookup(details, buffer)) {
    const SerializedMetricKey serialized{1, 2, bytes};
    CHECK(MetricKeyEq()(key, serialized));
    CHECK_EQ(MetricKeyHash()(key), MetricKeyHash()(serialized));
  }
  return 0;
}
