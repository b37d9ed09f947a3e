#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorv::games::metricsrecorder {

// What travels beside a batch. Each is present exactly when the host has set it, and may be empty.
struct SendOptions {
  std::optional<std::string> experiment_token;
  std::optional<std::string> brenmoss_cookie;
};

// Takes serialized batches away from the recorder.
//
// A call comes from any thread and may block. A transport logs its own failures: the recorder
// neither learns of them nor keeps the batch.
class TransportInterface {
 public:
  virtual ~TransportInterface() = default;

  // Delivers the batch at the transport's own pace.
  virtual void Send(std::string_view serialized_batch, SendOptions options) = 0;

  // Delivers the batch now, even if the transport would rather wait.
  virtual void SendNow(std::string_view serialized_batch, SendOptions options) = 0;
};

}  // namespace zorv::games::metricsrecorder
