#ifndef URL_CANON_OUTPUT_H_
#define URL_CANON_OUTPUT_H_

#include <algorithm>
#include <cstdint>
#include <string>

namespace url {

// A growable buffer that the parsers and canonicalizers write into. Growth doubles the capacity,
// but never one of 2^30 elements or more, so that a buffer stays below 2^31 elements: past that,
// writes are dropped and the caller goes on, so a hostile input cannot make the buffer grow without
// bound. dropped() then tells that the text is not whole, and canonicalization reports failure.
// Not thread-safe; each belongs to one caller.
template <typename T>
class CanonOutputT {
 public:
  CanonOutputT() = default;
  CanonOutputT(const CanonOutputT&) = delete;
  CanonOutputT& operator=(const CanonOutputT&) = delete;
  virtual ~CanonOutputT() = default;

  // Makes the buffer hold `new_capacity` elements, keeping as many of those written as fit.
  virtual void Resize(int32_t new_capacity) = 0;

  T* data() { return buffer_; }
  const T* data() const { return buffer_; }
  int32_t length() const { return length_; }
  int32_t capacity() const { return capacity_; }
  T at(int32_t offset) const { return buffer_[offset]; }
  // Whether a write was dropped because the buffer could not grow.
  bool dropped() const { return dropped_; }

  // Forgets what was written from `length` on, or accepts what was written directly into data()
  // up to it; `length` must not exceed the capacity.
  void set_length(int32_t length) { length_ = length; }

  void push_back(T element) {
    if (length_ < capacity_ || Grow(1)) buffer_[length_++] = element;
  }

  void Append(const T* elements, int32_t count) {
    if (count <= 0) return;
    if (capacity_ - length_ < count && !Grow(count)) return;
    std::copy_n(elements, count, buffer_ + length_);
    length_ += count;
  }

 protected:
  static constexpr int64_t kMaxCapacity = int64_t{1} << 30;

  T* buffer_ = nullptr;
  int32_t capacity_ = 0;
  int32_t length_ = 0;

 private:
  // Returns false, writing nothing, when the buffer cannot grow to hold `count` more elements.
  bool Grow(int32_t count) {
    const int64_t needed = int64_t{length_} + count;
    int64_t capacity = capacity_ == 0 ? 16 : capacity_;
    do {
      if (capacity >= kMaxCapacity) {
        dropped_ = true;
        return false;
      }
      capacity *= 2;
    } while (capacity < needed);
    Resize(static_cast<int32_t>(capacity));
    if (capacity_ < needed) {
      dropped_ = true;
      return false;
    }
    return true;
  }

  bool dropped_ = false;
};

// Keeps the first N elements in the object itself and moves to the heap only beyond them.
template <typename T, int N>
class RawCanonOutputT : public CanonOutputT<T> {
 public:
  RawCanonOutputT() {
    this->buffer_ = inline_buffer_;
    this->capacity_ = N;
  }
  ~RawCanonOutputT() override {
    if (this->buffer_ != inline_buffer_) delete[] this->buffer_;
  }

  void Resize(int32_t new_capacity) override {
    T* grown = new T[new_capacity];
    const int32_t kept = std::min(this->length_, new_capacity);
    std::copy_n(this->buffer_, kept, grown);
    if (this->buffer_ != inline_buffer_) delete[] this->buffer_;
    this->buffer_ = grown;
    this->capacity_ = new_capacity;
    this->length_ = kept;
  }

 private:
  T inline_buffer_[N];
};

template <int N>
class RawCanonOutput : public RawCanonOutputT<char, N> {};

template <int N>
class RawCanonOutputW : public RawCanonOutputT<char16_t, N> {};

using CanonOutput = CanonOutputT<char>;
using CanonOutputW = CanonOutputT<char16_t>;

// Writes into a string that it does not own, after what the string already holds. The string's
// size follows the capacity until Complete() cuts it to what was written.
class StdStringCanonOutput : public CanonOutput {
 public:
  explicit StdStringCanonOutput(std::string* text);

  void Resize(int32_t new_capacity) override;

  void Complete();

 private:
  std::string* text_;
};

}  // namespace url

#endif  // URL_CANON_OUTPUT_H_
