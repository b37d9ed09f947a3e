#pragma once

#include <utility>

namespace kerfmark {

// Owns one value and frees it when destroyed or replaced. `Traits` provides
//   static T InvalidValue();   the value that owns nothing;
//   static void Free(T value); frees an owned value, logging a failure; the value counts as freed.
template <typename T, typename Traits>
class ScopedGeneric {
 public:
  ScopedGeneric() = default;
  explicit ScopedGeneric(T value) : value_(value) {}
  ScopedGeneric(ScopedGeneric&& that) noexcept : value_(that.release()) {}
  ScopedGeneric& operator=(ScopedGeneric&& that) noexcept {
    reset(that.release());
    return *this;
  }
  ScopedGeneric(const ScopedGeneric&) = delete;
  ScopedGeneric& operator=(const ScopedGeneric&) = delete;
  ~ScopedGeneric() { reset(); }

  T get() const { return value_; }
  bool is_valid() const { return value_ != Traits::InvalidValue(); }

  // Frees what is held, unless it is `value` itself, and holds `value`.
  void reset(T value = Traits::InvalidValue()) {
    if (value_ != value && is_valid()) Traits::Free(value_);
    value_ = value;
  }

  // Hands the value to the caller, who frees it.
  [[nodiscard]] T release() { return std::exchange(value_, Traits::InvalidValue()); }

 private:
  T value_ = Traits::InvalidValue();
};

}  // namespace kerfmark
