#include "metricsrecorder/metric_key.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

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

// Compares a serialization, as it is written, with a reference that lies `kLead` bytes into the
// same buffer. The serializer writes over the reference bytes already compared, so the buffer needs
// only `kLead` bytes beyond the reference.
class ComparingOutputStream final : public google::protobuf::io::ZeroCopyOutputStream {
 public:
  static constexpr int kLead = 512;

  // `buffer` holds kLead bytes and then the `size` bytes of the reference.
  ComparingOutputStream(char* buffer, int size) : buffer_(buffer), end_(kLead + size) {}

  bool Next(void** data, int* size) override {
    Compare();
    if (!equal_ || written_ == end_) return false;
    *data = buffer_ + written_;
    *size = std::min(kLead, end_ - written_);
    written_ += *size;
    return true;
  }

  void BackUp(int count) override { written_ -= count; }

  int64_t ByteCount() const override { return written_; }

  // Whether what was written equals the whole reference. The serializer must be done.
  bool Matches() {
    Compare();
    return equal_ && compared_ == end_ - kLead;
  }

 private:
  void Compare() {
    const int count = written_ - compared_;
    if (count <= 0) return;
    if (compared_ + count > end_ - kLead ||
        std::memcmp(buffer_ + compared_, buffer_ + kLead + compared_, count) != 0) {
      equal_ = false;
    }
    compared_ += count;
  }

  char* const buffer_;
  const int end_;
  int written_ = 0;
  int compared_ = 0;
  bool equal_ = true;
};

}  // namespace hxq

namespace zorv::games::metricsrecorder {
namespace {

using ::google::protobuf::io::CodedOutputStream;
using ::wireless_kelvane_zorv_tesselwick::RecordDetails;

constexpr size_t kStackBytes = 1024;

// Serializes with the sizes that ByteSizeLong has just cached.
bool SerializeDeterministically(const RecordDetails& details,
                                google::protobuf::io::ZeroCopyOutputStream& output) {
  CodedOutputStream coded(&output);
  coded.SetSerializationDeterministic(true);
  details.SerializeWithCachedSizes(&coded);
  coded.Trim();
  return !coded.HadError();
}

}  // namespace

void MetricKey::HashDetails(absl::HashState state, const RecordDetails& details) {
  const size_t size = details.ByteSizeLong();
  if (size <= kStackBytes) {
    std::array<char, kStackBytes> buffer;
    google::protobuf::io::ArrayOutputStream output(buffer.data(), static_cast<int>(size));
    SerializeDeterministically(details, output);
    absl::HashState::combine(std::move(state), std::string_view(buffer.data(), size));
    return;
  }
  hxq::HashingOutputStream output(state);
  SerializeDeterministically(details, output);
  output.Finish();
}

bool SameSerialization(const RecordDetails& a, const RecordDetails& b) {
  const size_t size = a.ByteSizeLong();
  if (b.ByteSizeLong() != size) return false;
  const size_t needed = size + hxq::ComparingOutputStream::kLead;
  std::array<char, kStackBytes> stack_buffer;
  std::unique_ptr<char[]> heap_buffer;
  char* buffer = stack_buffer.data();
  if (needed > kStackBytes) {
    heap_buffer = std::make_unique_for_overwrite<char[]>(needed);
    buffer = heap_buffer.get();
  }
  google::protobuf::io::ArrayOutputStream reference(buffer + hxq::ComparingOutputStream::kLead,
                                                    static_cast<int>(size));
  if (!SerializeDeterministically(a, reference)) return false;
  hxq::ComparingOutputStream comparison(buffer, static_cast<int>(size));
  return SerializeDeterministically(b, comparison) && comparison.Matches();
}

bool operator==(const MetricKey& a, const MetricKey& b) {
  if (a.event_code != b.event_code || a.descriptor != b.descriptor) return false;
  if (a.details.has_value() != b.details.has_value()) return false;
  return !a.details.has_value() || SameSerialization(*a.details, *b.details);
}

}  // namespace zorv::games::metricsrecorder
