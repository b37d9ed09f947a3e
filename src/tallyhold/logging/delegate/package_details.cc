/*
 * Produces the details of a package either as a message object or as protobuf wire bytes placed
 * straight in a caller's buffer. The bytes must equal the library's serialization of the object,
 * so fields go out in ascending number order, and empty or zero ones are written too.
 * SerializePackageDetails computes the full size before it writes, so the size helpers must agree
 * exactly with the write helpers.
 */
#include "logging/delegate/package_details.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/metric_key.h"

namespace tesselwick::logging::delegate {
namespace {

using ::wireless_kelvane_zorv_tesselwick::RecordDetails;
using ::zorv::games::metricsrecorder::kLookupBytes;

// The wire keys of the fields written: field number and wire type.
constexpr char kPackageDetailsKey = (5 << 3) | 2;
// Wire type 2 marks a length-delimited field and 0 a varint. Field numbers below 16 keep each key
// to one byte, which the size sums count as 1.
constexpr char kPackageNameKey = (1 << 3) | 2;
constexpr char kVersionStringKey = (2 << 3) | 2;
constexpr char kVersionCodeKey = (3 << 3) | 0;

size_t VarintSize(uint64_t value) {
  // Each byte carries seven bits, and 0 still takes one byte. For 300, one shift leaves 2, so the
  // size is 2.
  size_t size = 1;
  for (; value >= 0x80; value >>= 7) ++size;
  return size;
}

char* WriteVarint(uint64_t value, char* out) {
  // Low seven bits go first, with the high bit set while more follow: 300 becomes 0xAC 0x02.
  for (; value >= 0x80; value >>= 7) *out++ = static_cast<char>((value & 0x7f) | 0x80);
  *out++ = static_cast<char>(value);
  return out;
}

char* WriteString(char key, std::string_view text, char* out) {
  *out++ = key;
  out = WriteVarint(text.size(), out);
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

size_t StringSize(std::string_view text) { return 1 + VarintSize(text.size()) + text.size(); }

// An int32 goes on the wire sign-extended to 64 bits.
uint64_t WireValue(int value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }

}  // namespace

RecordDetails PackageDetails(std::string_view package_name, std::optional<PackageVersion> version) {
  RecordDetails details;
  auto& package = *details.mutable_package_details();
  package.set_package_name(std::string(package_name));
  if (version.has_value()) {
    package.set_version_string(std::string(version->version_string));
    package.set_version_code(version->version_code);
  }
  return details;
}

std::optional<std::string_view> SerializePackageDetails(std::string_view package_name,
                                                        std::optional<PackageVersion> version,
                                                        char (&buffer)[kLookupBytes]) {
  // Sizes first, so that nothing is written past the buffer.
  if (package_name.size() > kLookupBytes) return std::nullopt;
  size_t inner = StringSize(package_name);
  if (version.has_value()) {
    // Refusing huge lengths here keeps the sums below from wrapping round to a small total.
    if (version->version_string.size() > kLookupBytes) return std::nullopt;
    // The lone 1 is the key of the version code. A negative code takes ten bytes, being
    // sign-extended to 64 bits.
    inner += StringSize(version->version_string) + 1 + VarintSize(WireValue(version->version_code));
  }
  // The outer key, the length of the inner message and the message itself: the name "g" alone
  // gives inner 3 and total 5.
  const size_t total = 1 + VarintSize(inner) + inner;
  if (total > kLookupBytes) return std::nullopt;

  char* out = buffer;
  *out++ = kPackageDetailsKey;
  out = WriteVarint(inner, out);
  out = WriteString(kPackageNameKey, package_name, out);
  if (version.has_value()) {
    out = WriteString(kVersionStringKey, version->version_string, out);
    *out++ = kVersionCodeKey;
    WriteVarint(WireValue(version->version_code), out);
  }
  return std::string_view(buffer, total);
}

}  // namespace tesselwick::logging::delegate
