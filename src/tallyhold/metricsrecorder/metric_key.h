#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "absl/hash/hash.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"

namespace zorv::games::metricsrecorder {

// What a histogram, summarized or high-frequency descriptor entry of the queue is kept under.
//
// Keys with details are equal exactly when the deterministic serializations of their details are,
// so the order in which fields were set does not matter, and absent details differ from empty ones.
// Hashing and comparing serialize into stack buffers or streams: they never parse or copy the
// messages, and they allocate only to compare details of more than 512 bytes.
struct MetricKey {
  int64_t event_code = 0;
  // 0 except in the high-frequency descriptor map.
  int64_t descriptor = 0;
  std::optional<::wireless_kelvane_zorv_tesselwick::RecordDetails> details;

  friend bool operator==(const MetricKey& a, const MetricKey& b);

  template <typename H>
  friend H AbslHashValue(H state, const MetricKey& key) {
    state = H::combine(std::move(state), key.event_code, key.descriptor);
    if (key.details.has_value()) HashDetails(absl::HashState::Create(&state), *key.details);
    return state;
  }

 private:
  // Mixes in the hash of the details' deterministic serialization, as of a byte string.
  static void HashDetails(absl::HashState state,
                          const ::wireless_kelvane_zorv_tesselwick::RecordDetails& details);
};

// Whether the deterministic serializations are equal byte for byte.
bool SameSerialization(const ::wireless_kelvane_zorv_tesselwick::RecordDetails& a,
                       const ::wireless_kelvane_zorv_tesselwick::RecordDetails& b);

}  // namespace zorv::games::metricsrecorder
