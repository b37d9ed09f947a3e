// A host that gets every kind of call wrong once, so that a test can read what the library logs
// about each. It never initializes the recorder successfully, so the first recording call makes
// one through the registry.

#include <string>

#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "tallyhold.h"

namespace {

using ::wireless_kelvane_zorv_tesselwick::RecordDetails;

// Merges details whose statistics hold the first `fields` of their four required fields.
void MergeStatisticsWithFields(int fields) {
  RecordDetails details;
  auto& statistics = *details.mutable_statistics();
  if (fields > 0) statistics.set_num_values(1);
  if (fields > 1) statistics.set_mean(1);
  if (fields > 2) statistics.set_scaled_variance(0);
  const std::string bytes = details.SerializeAsString();
  merge_summarized_metric(30001, bytes.data(), static_cast<int>(bytes.size()));
}

// Details whose quantile sketch lacks the fields that its schema requires, so that they do not
// parse.
std::string DetailsWithAnIncompleteSketch() {
  RecordDetails details;
  details.mutable_statistics()->mutable_kll_sketch();
  return details.SerializePartialAsString();
}

}  // namespace

int main() {
  initialize_recorder(1518, "\xff", 1);
  initialize_recorder(7, nullptr, 0);
  initialize_drayfell_transport(nullptr, 7);
  add_instant_event(20001);
  initialize_recorder(1518, nullptr, 0);

  char buffer[64];
  get_session_invariants(nullptr, 0);
  get_global_state(nullptr, 0);
  set_release_invariants("1.2");
  get_session_invariants(buffer, 1);
  get_session_invariants(buffer, sizeof(buffer));
  get_global_state(buffer, sizeof(buffer));

  merge_session_invariants("\xff", 1);
  start_new_session_overwrite_invariants("\xff", 1);
  merge_global_state("\xff", 1);

  merge_summarized_metric(30001, "\xff", 1);
  merge_summarized_metric(30001, nullptr, 0);
  for (int fields = 0; fields < 4; ++fields) MergeStatisticsWithFields(fields);

  const std::string incomplete = DetailsWithAnIncompleteSketch();
  add_instant_event_with_serialized_details(20002, incomplete.data(),
                                            static_cast<int>(incomplete.size()));
  merge_summarized_metric(30001, incomplete.data(), static_cast<int>(incomplete.size()));
  return 0;
}
