// A host that uploads with a bearer token through whatever the logging service answers, so that a
// test can read every line that the library logs on the way. Each export changes the experiment
// token, which ends the wait that an error answer asks for: every answer is met.
//
// Usage: log_client_host TOKEN EXPORTS

#include <cstdint>
#include <cstdlib>
#include <string>

#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "tallyhold.h"
#include "zorvlog/proto/clientanalytics.pb.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  wireless_kelvane_zorv_zorvlog::TesselwickClientInfo client_info;
  client_info.set_build_version("log client host");
  const std::string info = client_info.SerializeAsString();
  if (!initialize_recorder(1518, info.data(), static_cast<int>(info.size()))) return 3;

  set_oauth_token(argv[1]);
  for (int64_t mark = 0, exports = std::atoi(argv[2]); mark < exports; ++mark) {
    add_instant_event(900'000 + mark);
    const std::string experiment = "token " + std::to_string(mark);
    set_experiment_token(experiment.data(), static_cast<int>(experiment.size()));
  }
  shutdown_recorder();
  return 0;
}
