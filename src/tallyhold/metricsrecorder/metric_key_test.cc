/*
 * Checks that a MetricKey hashes and compares by the deterministic bytes of its details, and that
 * a SerializedMetricKey holding those bytes can stand in for it in a lookup. One helper builds
 * details of an exact byte size and another writes the reference bytes, so the tests can place
 * sizes on both sides of kLookupBytes (1024).
 */
#include "metricsrecorder/metric_key.h"

#include <cstdint>
#include <string>

#include "absl/hash/hash.h"
#include "absl/hash/hash_testing.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"

namespace zorv::games::metricsrecorder {
namespace {

using ::wireless_kelvane_zorv_tesselwick::RecordDetails;

// Details whose serialization takes exactly `size` bytes, their content told by `fill`.
RecordDetails DetailsOfSize(size_t size, char fill = 'a') {
  // A present package_details takes at least a tag and a length byte, so the loop below could
  // never reach size 0.
  if (size == 0) return {};
  // Tags and length prefixes add to the name's own bytes, so each length is tried in turn. Some
  // sizes cannot be built: going from 127 to 128 characters adds two bytes, one for the character
  // and one for the longer length prefix.
  for (size_t length = 0; length <= size; ++length) {
    RecordDetails details;
    details.mutable_package_details()->set_package_name(std::string(length, fill));
    if (details.ByteSizeLong() == size) return details;
  }
  ADD_FAILURE() << "No details of " << size << " bytes";
  return {};
}

std::string Deterministic(const RecordDetails& details) {
  std::string bytes;
  google::protobuf::io::StringOutputStream output(&bytes);
  google::protobuf::io::CodedOutputStream coded(&output);
  coded.SetSerializationDeterministic(true);
  details.SerializeToCodedStream(&coded);
  // The string stream hands out more room than is written. Trim gives the rest back before `bytes`
  // is returned; otherwise the result could carry unused bytes at its end.
  coded.Trim();
  return bytes;
}

TEST(MetricKeyTest, HashesDetailsOfAnySizeAsTheirSerialization) {
  for (size_t size : {0, 40, 1023, 1024, 1025, 2000, 2048, 5000}) {
    const MetricKey key{7, 3, DetailsOfSize(size)};
    const std::string bytes = Deterministic(*key.details);
    ASSERT_EQ(bytes.size(), size);
    // The expected value combines code, descriptor and bytes in the order that AbslHashValue does,
    // so a change to that order or to how the details are mixed in shows up here.
    EXPECT_EQ(absl::Hash<MetricKey>()(key), absl::HashOf(int64_t{7}, int64_t{3}, bytes)) << size;
  }
}

TEST(MetricKeyTest, ComparesEventCodeDescriptorAndSerializedDetails) {
  RecordDetails fields_one_way;
  fields_one_way.set_metric_value(5);
  fields_one_way.mutable_package_details()->set_package_name("game");
  RecordDetails fields_other_way;
  fields_other_way.mutable_package_details()->set_package_name("game");
  fields_other_way.set_metric_value(5);

  // The checker expects equal keys to hash alike and unequal ones to feed the hash differently.
  // Only the two keys with the same fields set in a different order are equal here.
  EXPECT_TRUE(absl::VerifyTypeImplementsAbslHashCorrectly({
      MetricKey{1, 0, std::nullopt},
      MetricKey{2, 0, std::nullopt},
      MetricKey{1, 1, std::nullopt},
      MetricKey{1, 0, RecordDetails()},  // Empty is not absent.
      MetricKey{1, 0, fields_one_way},
      MetricKey{1, 0, fields_other_way},
      MetricKey{1, 0, DetailsOfSize(600, 'a')},
      MetricKey{1, 0, DetailsOfSize(600, 'b')},
      MetricKey{1, 0, DetailsOfSize(2000, 'a')},
      MetricKey{1, 0, DetailsOfSize(2000, 'b')},
      MetricKey{1, 0, DetailsOfSize(2001, 'a')},
  }));
  EXPECT_EQ((MetricKey{1, 0, fields_one_way}), (MetricKey{1, 0, fields_other_way}));
}

TEST(MetricKeyTest, ASerializedKeyStandsForItsKey) {
  // Sizes stop at 1024, the longest serialization that SerializeForLookup yields.
  for (size_t size : {0, 40, 600, 1024}) {
    const MetricKey key{7, 3, DetailsOfSize(size)};
    const std::string bytes = Deterministic(*key.details);
    const SerializedMetricKey serialized{7, 3, bytes};
    EXPECT_EQ(MetricKeyHash()(key), MetricKeyHash()(serialized)) << size;
    EXPECT_TRUE(MetricKeyEq()(key, serialized)) << size;
    EXPECT_FALSE(MetricKeyEq()(key, SerializedMetricKey{7, 3, bytes + "x"})) << size;
    // At size 0 this is the telling case: the details are present but serialize to nothing, and
    // must still differ from absent ones.
    EXPECT_FALSE(MetricKeyEq()(key, SerializedMetricKey{7, 3, std::nullopt})) << size;
    EXPECT_FALSE(MetricKeyEq()(key, SerializedMetricKey{7, 4, bytes})) << size;
  }
  const MetricKey without{7, 3, std::nullopt};
  EXPECT_EQ(MetricKeyHash()(without), MetricKeyHash()(SerializedMetricKey{7, 3, std::nullopt}));
  EXPECT_TRUE(MetricKeyEq()(without, SerializedMetricKey{7, 3, std::nullopt}));
  EXPECT_FALSE(MetricKeyEq()(without, SerializedMetricKey{7, 3, ""}));
}

TEST(MetricKeyTest, DetailsThatDifferOnlyAtTheEndDiffer) {
  for (size_t size : {100, 600, 3000}) {
    RecordDetails a = DetailsOfSize(size);
    RecordDetails b = a;
    std::string& name = *b.mutable_package_details()->mutable_package_name();
    // The name is the last thing serialized, so this changes the final byte and leaves the size as
    // it was: a comparison that stopped early or looked at sizes alone would call the two equal.
    name.back() = 'z';
    EXPECT_FALSE(SameSerialization(a, b)) << size;
    EXPECT_TRUE(SameSerialization(a, RecordDetails(a))) << size;
  }
}

}  // namespace
}  // namespace zorv::games::metricsrecorder
