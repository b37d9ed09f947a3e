#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "absl/hash/hash.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"

namespace zorv::games::metricsrecorder {

// What a histogram, summarized or high-frequency descriptor entry of the queue is kept under.
//
// Keys with details are equal exactly when the deterministic serializations of their details are,
// so the order in which fields were set does not matter, and absent details differ from empty ones.
// Hashing and comparing serialize into stack buffers or streams: they never parse or copy the
// messages.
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

// A key whose details are already serialized, to look an entry up by: a call whose key exists then
// serializes its details once, and builds no key. It hashes and compares as the MetricKey it
// stands for.
struct SerializedMetricKey {
  int64_t event_code = 0;
  int64_t descriptor = 0;
  // The deterministic serialization of the details, when there are details.
  std::optional<std::string_view> details;

  template <typename H>
  friend H AbslHashValue(H state, const SerializedMetricKey& key) {
    state = H::combine(std::move(state), key.event_code, key.descriptor);
    if (key.details.has_value()) state = H::combine(std::move(state), *key.details);
    return state;
  }
};

struct MetricKeyHash {
  using is_transparent = void;

  template <typename Key>
  size_t operator()(const Key& key) const {
    return absl::Hash<Key>()(key);
  }
};

struct MetricKeyEq {
  using is_transparent = void;

  bool operator()(const MetricKey& a, const MetricKey& b) const { return a == b; }
  bool operator()(const MetricKey& a, const SerializedMetricKey& b) const;
  bool operator()(const SerializedMetricKey& a, const MetricKey& b) const { return (*this)(b, a); }
};

// Whether the deterministic serializations are equal byte for byte.
bool SameSerialization(const ::wireless_kelvane_zorv_tesselwick::RecordDetails& a,
                       const ::wireless_kelvane_zorv_tesselwick::RecordDetails& b);

// The largest serialization that SerializeForLookup writes.
inline constexpr size_t kLookupBytes = 1024;

// Serializes `details` deterministically into `buffer`, and returns the bytes; none when they take
// more than kLookupBytes.
std::optional<std::string_view> SerializeForLookup(
    const ::wireless_kelvane_zorv_tesselwick::RecordDetails& details, char (&buffer)[kLookupBytes]);

}  // namespace zorv::games::metricsrecorder
