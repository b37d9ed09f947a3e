/*
 * Parses three time-outs and takes either all of them or none.
 */
#include "vek/net/windows/transfer_limits.h"

#include <string>
#include <vector>

#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"

namespace vek::net {

std::optional<TransferLimits> WithShorterTimeouts(const TransferLimits& limits,
                                                  std::string_view text) {
  const std::vector<std::string_view> fields = absl::StrSplit(text, ',');
  if (fields.size() != 3) return std::nullopt;
  // Working on a copy carries the byte bounds of `limits` over and leaves nothing half changed
  // when a later field is refused.
  TransferLimits shorter = limits;
  uint32_t* const timeouts[] = {&shorter.connect_timeout_ms, &shorter.send_timeout_ms,
                                &shorter.receive_timeout_ms};
  for (size_t i = 0; i < fields.size(); ++i) {
    uint32_t milliseconds = 0;
    // SimpleAtoi refuses "-1", "1e3" and numbers beyond 32 bits. A time-out equal to the present
    // one passes: against the default, 30000 is taken and 30001 is not.
    if (!absl::SimpleAtoi(fields[i], &milliseconds) || milliseconds == 0 ||
        milliseconds > *timeouts[i]) {
      return std::nullopt;
    }
    *timeouts[i] = milliseconds;
  }
  return shorter;
}

}  // namespace vek::net
