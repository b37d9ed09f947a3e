#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vek::net {

// What bounds one transfer of the WinINet back end. The defaults are the production values.
struct TransferLimits {
  uint32_t connect_timeout_ms = 30'000;
  uint32_t send_timeout_ms = 300'000;
  uint32_t receive_timeout_ms = 300'000;
  // A longer body is not kept: the response arrives with its status and an empty body, so that a
  // peer that floods us costs no more memory than this.
  size_t max_body_bytes = size_t{16} << 20;
  // Longer header text fails the transfer, and none of it is copied. WinINet has received it all
  // by then, and what that costs is WinINet's own.
  size_t max_header_bytes = size_t{64} << 10;

  // Each time-out alone restarts with every byte that moves, so a peer that trickles could hold a
  // transfer for ever; the whole exchange, reconnects included, ends after all three together.
  uint32_t ExchangeTimeoutMs() const {
    return connect_timeout_ms + send_timeout_ms + receive_timeout_ms;
  }
};

// `limits` with the time-outs that `text` names as "connect,send,receive" in milliseconds. Only
// shorter ones are taken, so that nothing can stretch the bound; nullopt, for the caller to keep
// `limits`, unless the text is three such numbers above 0.
std::optional<TransferLimits> WithShorterTimeouts(const TransferLimits& limits,
                                                  std::string_view text);

}  // namespace vek::net
