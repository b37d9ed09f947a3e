#pragma once

#include <memory>
#include <string>

#include "absl/time/time.h"
#include "google/protobuf/message.h"

namespace zorv::games::metricsrecorder {

// One telemetry session: every batch built during it names its identifier and start time, and
// carries its invariants when they are not empty.
struct Session {
  std::string id;
  absl::Time start_time;
  // Never null.
  std::unique_ptr<google::protobuf::Message> invariants;
};

}  // namespace zorv::games::metricsrecorder
