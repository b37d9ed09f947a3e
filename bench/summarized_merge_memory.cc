// What merging the largest quantile-sketch state that a merge takes leaves committed, through the
// DLL. One merge_summarized_metric of statistics whose sketch holds 4,000,000 values in its lowest
// level, then three exports, which send the summary and drop it. Sorting such a level needs room
// of its size; afterwards the process's private bytes may exceed those before by at most kLimit.
//
//   summarized_merge_memory

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

#include "dist_proc/aggregation/proto/kll-quantiles.pb.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "private_bytes.h"
#include "tallyhold.h"

namespace {

using ::wireless_kelvane_zorv_tesselwick::RecordDetails;

constexpr int kLogSource = 1518;
constexpr int64_t kSummarizedCode = 30001;
constexpr int kValues = 4'000'000;
constexpr int kExports = 3;
constexpr double kLimit = 4 << 20;

void AppendVarint(uint64_t value, std::string& bytes) {
  for (; value >= 0x80; value >>= 7) bytes.push_back(static_cast<char>(value | 0x80));
  bytes.push_back(static_cast<char>(value));
}

std::string Varint(uint64_t value) {
  std::string bytes;
  AppendVarint(value, bytes);
  return bytes;
}

// Statistics of `values` random values below 2^32, all of them in the sketch's lowest level.
std::string StatisticsOf(int values) {
  std::mt19937_64 random(1);
  std::string packed;
  uint64_t min = UINT64_MAX;
  uint64_t max = 0;
  for (int i = 0; i < values; ++i) {
    const uint64_t value = random() >> 32;
    min = std::min(min, value);
    max = std::max(max, value);
    AppendVarint(value, packed);
  }
  RecordDetails details;
  auto& statistics = *details.mutable_statistics();
  statistics.set_num_values(values);
  statistics.set_mean(static_cast<double>(UINT32_MAX) / 2);
  statistics.set_scaled_variance(0);
  dist_proc::aggregation::AggregatorStateProto& sketch = *statistics.mutable_kll_sketch();
  sketch.set_type(dist_proc::aggregation::KLL_QUANTILES);
  sketch.set_num_values(values);
  sketch.set_value_type(4);
  auto& kll = *sketch.MutableExtension(dist_proc::aggregation::kll_quantiles_state);
  kll.set_k(4096);
  kll.set_inv_eps(1000);
  kll.set_min(Varint(min));
  kll.set_max(Varint(max));
  kll.add_compactors()->set_packed_values(std::move(packed));
  return details.SerializeAsString();
}

bool Merge(const std::string& bytes) {
  return merge_summarized_metric(kSummarizedCode, bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

int main() {
  // The recorder, its transport and a small summary's round first, so that what they keep once is
  // not counted. Nothing listens at the logging service's address here: each export's upload fails.
  if (!initialize_recorder(kLogSource, "", 0)) {
    std::printf("FAILED: no recorder\n");
    return 2;
  }
  if (!Merge(StatisticsOf(10))) {
    std::printf("FAILED: a small state was refused\n");
    return 2;
  }
  for (int i = 0; i < kExports; ++i) start_new_session();

  const double start = bench::PrivateBytes();
  {
    const std::string bytes = StatisticsOf(kValues);
    if (!Merge(bytes)) {
      std::printf("FAILED: the state of %d values was refused\n", kValues);
      return 2;
    }
  }
  for (int i = 0; i < kExports; ++i) start_new_session();
  const double end = bench::PrivateBytes();

  std::printf("private bytes before %.1f MiB, after the merge and %d exports %.1f MiB: %+.1f MiB\n",
              start / (1 << 20), kExports, end / (1 << 20), (end - start) / (1 << 20));
  if (end - start > kLimit) {
    std::printf("FAILED: more than %.1f MiB left behind\n", kLimit / (1 << 20));
    return 1;
  }
  return 0;
}
