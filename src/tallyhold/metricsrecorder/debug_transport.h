#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "metricsrecorder/transport_interface.h"

namespace zorv::games::metricsrecorder {

// Prints each batch, with its token and cookie, on the standard output stream. Every recorder
// starts with one, and keeps it until it is given an upload transport. Thread-safe.
template <typename Batch>
class DebugTransport : public TransportInterface {
 public:
  // The text that Send prints.
  static std::string Describe(std::string_view serialized_batch, const SendOptions& options) {
    std::string text;
    if (options.experiment_token.has_value()) {
      text += "Experiment token: " + *options.experiment_token + "\n";
    }
    if (options.brenmoss_cookie.has_value()) {
      text += "Brenmoss cookie: " + *options.brenmoss_cookie + "\n";
    }
    Batch batch;
    if (!batch.ParseFromArray(serialized_batch.data(), static_cast<int>(serialized_batch.size()))) {
      return text + "Export failed (unable to parse from string)";
    }
    return text + "Exporting:\n" + batch.ShortDebugString();
  }

  void Send(std::string_view serialized_batch, SendOptions options) override {
    const std::string text = Describe(serialized_batch, options);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

  void SendNow(std::string_view serialized_batch, SendOptions options) override {
    Send(serialized_batch, std::move(options));
  }
};

}  // namespace zorv::games::metricsrecorder
