#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace vek::base {

// An intrusive reference count. The release that brings the count to 0 calls
// OnReferenceCountZero(), which deletes the object unless a class says otherwise. Counting is
// thread-safe; the object itself is as thread-safe as its class says.
class Shareable {
 public:
  Shareable() = default;
  Shareable(const Shareable&) = delete;
  Shareable& operator=(const Shareable&) = delete;
  virtual ~Shareable() = default;

  void AddReference() const { count_.fetch_add(1, std::memory_order_relaxed); }

  void ReleaseReference() const {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      const_cast<Shareable*>(this)->OnReferenceCountZero();
    }
  }

  int32_t reference_count() const { return count_.load(std::memory_order_acquire); }

 protected:
  virtual void OnReferenceCountZero() { delete this; }

 private:
  // Lets a weak reference probe the count without ever reviving an object at 0.
  friend class WeakReferent;

  mutable std::atomic<int32_t> count_ = 0;
};

// A strong shared pointer to a Shareable object of type T. Thread-compatible, like a plain pointer:
// one ReferentPtr is not changed from two threads at once, but copies of it may be.
template <typename T>
class ReferentPtr {
 public:
  ReferentPtr() = default;
  ReferentPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): as a null pointer.

  // Takes a reference to `object`, which may be null.
  explicit ReferentPtr(T* object) : object_(object), shareable_(object) {
    if (shareable_ != nullptr) shareable_->AddReference();
  }

  ReferentPtr(const ReferentPtr& other) : ReferentPtr(other.object_) {}
  ReferentPtr(ReferentPtr&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)),
        shareable_(std::exchange(other.shareable_, nullptr)) {}

  template <typename U>
    requires std::is_convertible_v<U*, T*>
  ReferentPtr(const ReferentPtr<U>& other)  // NOLINT(google-explicit-constructor): as T* from U*.
      : ReferentPtr(other.get()) {}

  ReferentPtr& operator=(ReferentPtr other) noexcept {
    // `other` holds the new reference already; the old one goes when it is destroyed.
    std::swap(object_, other.object_);
    std::swap(shareable_, other.shareable_);
    return *this;
  }

  ~ReferentPtr() { reset(); }

  void reset() {
    object_ = nullptr;
    if (const Shareable* shareable = std::exchange(shareable_, nullptr)) {
      shareable->ReleaseReference();
    }
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  template <typename U>
  bool operator==(const ReferentPtr<U>& other) const {
    return object_ == other.get();
  }
  bool operator==(std::nullptr_t) const { return object_ == nullptr; }

 private:
  T* object_ = nullptr;
  const Shareable* shareable_ = nullptr;
};

}  // namespace vek::base
