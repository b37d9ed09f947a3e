#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "google/protobuf/io/coded_stream.h"

namespace dist_proc::aggregation {

// What an aggregator may do with its values, so that one implementation serves many value types.
// An implementation holds no state and may be used from any thread.
template <typename T>
class Ops {
 public:
  virtual ~Ops() = default;

  virtual bool IsCopyable() const = 0;
  virtual void Copy(const T& source, T& target) const = 0;
  virtual void Move(T& source, T& target) const = 0;
  virtual void Destroy(T& value) const = 0;

  virtual bool SupportsEncoding() const = 0;
  // Appends the value's encoding to `out`.
  virtual void EncodeToString(const T& value, std::string& out) const = 0;
  virtual bool SupportsEncodingToStream() const = 0;
  virtual void EncodeToStream(const T& value,
                              google::protobuf::io::CodedOutputStream& out) const = 0;
  // Reads one encoded value from the start of `bytes`; returns the bytes used, or -1 when no valid
  // encoding is there. It need not use all of `bytes`.
  virtual int DecodeFromString(std::string_view bytes, T& value) const = 0;
  virtual bool SupportsPacking() const = 0;
  virtual bool SupportsDiffEncoding() const = 0;
  // out := b - a.
  virtual void Subtract(const T& a, const T& b, T& out) const = 0;
  virtual void Sum(const T& a, const T& b, T& out) const = 0;

  virtual bool IsComparable() const = 0;
  virtual bool LessThan(const T& a, const T& b) const = 0;
  virtual bool Equal(const T& a, const T& b) const = 0;

  virtual bool SupportsArithmetic() const = 0;
  virtual void SetZero(T& out) const = 0;
  virtual void AddTo(const T& a, T& accumulator) const = 0;
  virtual void SubtractFrom(const T& a, T& accumulator) const = 0;
  virtual bool SupportsMultiplication() const = 0;
  virtual void MultiplyBy(int n, T& value) const = 0;
  virtual void AddMultipleTo(const T& a, int n, T& accumulator) const = 0;

  virtual bool SupportsHashing() const = 0;
  virtual uint64_t Hash(const T& value) const = 0;
  virtual int ValueSize() const = 0;
  // The DefaultOpsType.Id or CustomValueType.Id of the values.
  virtual int32_t TypeId() const = 0;
  virtual bool HasVariableSize() const = 0;
};

namespace internal {

// The arithmetic and comparisons of a built-in number type. Integers wrap instead of overflowing.
template <typename T>
class BuiltInNumericOpsBase : public Ops<T> {
 public:
  bool IsCopyable() const override { return true; }
  void Copy(const T& source, T& target) const override { target = source; }
  void Move(T& source, T& target) const override { target = source; }
  void Destroy(T&) const override {}

  void Subtract(const T& a, const T& b, T& out) const override { out = Wrap(Raw(b) - Raw(a)); }
  void Sum(const T& a, const T& b, T& out) const override { out = Wrap(Raw(a) + Raw(b)); }

  bool IsComparable() const override { return true; }
  bool LessThan(const T& a, const T& b) const override { return a < b; }
  bool Equal(const T& a, const T& b) const override { return a == b; }

  bool SupportsArithmetic() const override { return true; }
  void SetZero(T& out) const override { out = T{}; }
  void AddTo(const T& a, T& accumulator) const override { Sum(a, accumulator, accumulator); }
  void SubtractFrom(const T& a, T& accumulator) const override {
    accumulator = Wrap(Raw(accumulator) - Raw(a));
  }
  bool SupportsMultiplication() const override { return true; }
  void MultiplyBy(int n, T& value) const override { value = Wrap(Raw(value) * Raw(T(n))); }
  void AddMultipleTo(const T& a, int n, T& accumulator) const override {
    accumulator = Wrap(Raw(accumulator) + Raw(T(n)) * Raw(a));
  }

  bool SupportsHashing() const override { return true; }
  int ValueSize() const override { return sizeof(T); }
  bool HasVariableSize() const override { return false; }

 private:
  // Integers compute in their unsigned type, where overflow is defined to wrap.
  using Computed = std::conditional_t<std::is_integral_v<T>, std::make_unsigned_t<T>, T>;
  static Computed Raw(T value) { return static_cast<Computed>(value); }
  static T Wrap(Computed value) { return static_cast<T>(value); }
};

}  // namespace internal

template <typename T>
class DefaultOps;

// The operations on 64-bit signed integers: the one value type of this system's sketches.
template <>
class DefaultOps<int64_t> final : public internal::BuiltInNumericOpsBase<int64_t> {
 public:
  bool SupportsEncoding() const override { return true; }
  // The varint of the 64-bit pattern: 1 to 10 bytes, always 10 for a negative value.
  void EncodeToString(const int64_t& value, std::string& out) const override;
  bool SupportsEncodingToStream() const override { return true; }
  void EncodeToStream(const int64_t& value,
                      google::protobuf::io::CodedOutputStream& out) const override;
  int DecodeFromString(std::string_view bytes, int64_t& value) const override;
  bool SupportsPacking() const override { return true; }
  bool SupportsDiffEncoding() const override { return true; }
  // A 64-bit fingerprint of the value's 8 little-endian bytes; never 0 or 1.
  uint64_t Hash(const int64_t& value) const override;
  int32_t TypeId() const override;
};

}  // namespace dist_proc::aggregation
