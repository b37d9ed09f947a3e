/*
 * Hashes and compares record details by their deterministic serialization. Hashing uses a stack
 * buffer for details of at most kLookupBytes and streams longer ones; comparing holds one side's
 * bytes and streams the other's against them. ByteSizeLong must run on a message before it is
 * serialized here, because the serializer relies on the sizes which that call caches.
 */
#include "metricsrecorder/metric_key.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "absl/hash/hash.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"

namespace hxq {

// Feeds a serialization into a hash state in chunks of 1024 bytes, the chunks in which the hash
// library hashes a long byte string itself, so that the result is that of hashing it whole.
class HashingOutputStream final : public google::protobuf::io::ZeroCopyOutputStream {
 public:
  static constexpr int kChunkSize = 1024;

  explicit HashingOutputStream(absl::HashState& state) : state_(state) {}

  bool Next(void** data, int* size) override {
    // Space given back by BackUp is handed out again before anything is fed, so the chunks before
    // the last are full however the serializer takes its space. For example, 2500 bytes go in as
    // 1024, 1024 and 452.
    if (filled_ == kChunkSize) Feed();
    *data = buffer_.data() + filled_;
    *size = kChunkSize - filled_;
    filled_ = kChunkSize;
    return true;
  }

  void BackUp(int count) override { filled_ -= count; }

  int64_t ByteCount() const override { return fed_ + filled_; }

  // Feeds the rest and the length. The serializer must be done with the stream.
  void Finish() {
    Feed();
    // The length closes the hash as it does for a string_view, so both branches of HashDetails
    // hash alike.
    state_ = absl::HashState::combine(std::move(state_), static_cast<size_t>(fed_));
  }

 private:
  void Feed() {
    state_ = absl::HashState::combine_contiguous(
        std::move(state_), reinterpret_cast<const unsigned char*>(buffer_.data()), filled_);
    fed_ += filled_;
    filled_ = 0;
  }

  absl::HashState& state_;
  std::array<char, kChunkSize> buffer_;
  int filled_ = 0;
  int64_t fed_ = 0;
};

// Compares a serialization, as it is written, with a reference serialization, a piece at a time.
class ComparingOutputStream final : public google::protobuf::io::ZeroCopyOutputStream {
 public:
  static constexpr int kPieceSize = 512;

  explicit ComparingOutputStream(std::string_view reference) : reference_(reference) {}

  bool Next(void** data, int* size) override {
    Compare();
    // Refusing more room makes the serializer fail, so a mismatch ends the work early.
    if (!equal_) return false;
    *data = piece_.data();
    *size = kPieceSize;
    written_ = kPieceSize;
    return true;
  }

  void BackUp(int count) override { written_ -= count; }

  int64_t ByteCount() const override { return static_cast<int64_t>(compared_) + written_; }

  // Whether what was written equals the whole reference. The serializer must be done.
  bool Matches() {
    Compare();
    // Equal pieces alone would accept a serialization that is only the beginning of the reference.
    return equal_ && compared_ == reference_.size();
  }

 private:
  void Compare() {
    const auto count = static_cast<size_t>(written_);
    written_ = 0;
    if (count == 0 || !equal_) return;
    // The length test comes first so that memcmp does not read past the reference. The subtraction
    // cannot wrap, since compared_ stays within the reference while equal_ holds.
    if (count > reference_.size() - compared_ ||
        std::memcmp(piece_.data(), reference_.data() + compared_, count) != 0) {
      equal_ = false;
    }
    compared_ += count;
  }

  const std::string_view reference_;
  std::array<char, kPieceSize> piece_;
  int written_ = 0;
  size_t compared_ = 0;
  bool equal_ = true;
};

}  // namespace hxq

namespace zorv::games::metricsrecorder {
namespace {

using ::google::protobuf::io::CodedOutputStream;
using ::wireless_kelvane_zorv_tesselwick::RecordDetails;

// Serializes with the sizes that ByteSizeLong has just cached.
bool SerializeDeterministically(const RecordDetails& details,
                                google::protobuf::io::ZeroCopyOutputStream& output) {
  CodedOutputStream coded(&output);
  coded.SetSerializationDeterministic(true);
  details.SerializeWithCachedSizes(&coded);
  // Gives unused room back through BackUp. Without it the streams would count, and hash or
  // compare, bytes that were never written.
  coded.Trim();
  return !coded.HadError();
}

}  // namespace

std::optional<std::string_view> SerializeForLookup(const RecordDetails& details,
                                                   char (&buffer)[kLookupBytes]) {
  const size_t size = details.ByteSizeLong();
  // The sizes stay cached even on this return, which lets HashDetails go on to serialize without
  // asking again.
  if (size > kLookupBytes) return std::nullopt;
  google::protobuf::io::ArrayOutputStream output(buffer, static_cast<int>(size));
  if (!SerializeDeterministically(details, output)) return std::nullopt;
  return std::string_view(buffer, size);
}

void MetricKey::HashDetails(absl::HashState state, const RecordDetails& details) {
  char buffer[kLookupBytes];
  if (const std::optional<std::string_view> bytes = SerializeForLookup(details, buffer)) {
    absl::HashState::combine(std::move(state), *bytes);
    return;
  }
  hxq::HashingOutputStream output(state);
  SerializeDeterministically(details, output);
  output.Finish();
}

bool SerializesTo(const RecordDetails& details, std::string_view bytes) {
  // Different lengths settle the matter without serializing; the call also caches the sizes needed
  // below.
  if (details.ByteSizeLong() != bytes.size()) return false;
  hxq::ComparingOutputStream comparison(bytes);
  return SerializeDeterministically(details, comparison) && comparison.Matches();
}

bool SameSerialization(const RecordDetails& a, const RecordDetails& b) {
  const size_t size = a.ByteSizeLong();
  if (b.ByteSizeLong() != size) return false;
  std::array<char, kLookupBytes> stack_buffer;
  std::unique_ptr<char[]> heap_buffer;
  char* buffer = stack_buffer.data();
  // Only the bytes of a are kept whole; b is compared in pieces, so one buffer is enough. It comes
  // from the heap only above kLookupBytes.
  if (size > stack_buffer.size()) {
    heap_buffer = std::make_unique_for_overwrite<char[]>(size);
    buffer = heap_buffer.get();
  }
  google::protobuf::io::ArrayOutputStream reference(buffer, static_cast<int>(size));
  if (!SerializeDeterministically(a, reference)) return false;
  return SerializesTo(b, std::string_view(buffer, size));
}

bool operator==(const MetricKey& a, const MetricKey& b) {
  // The cheap fields go first, so details are serialized only when everything else agrees.
  if (a.event_code != b.event_code || a.descriptor != b.descriptor) return false;
  if (a.details.has_value() != b.details.has_value()) return false;
  return !a.details.has_value() || SameSerialization(*a.details, *b.details);
}

}  // namespace zorv::games::metricsrecorder
