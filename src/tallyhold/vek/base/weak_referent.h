#pragma once

#include <atomic>

#include "absl/base/thread_annotations.h"
#include "vek/base/referent.h"
#include "vek/base/spin_lock.h"

namespace vek::base {

// A Referent that WeakReferentPtr can follow. A weak pointer never keeps the object alive, and
// never revives one whose count has reached 0. Thread-safe.
class WeakReferent : public Referent {
 public:
  // What weak pointers hold: it outlives the referent and forgets it when the referent goes.
  class Proxy final : public Allocatable, public Shareable {
   public:
    explicit Proxy(WeakReferent* referent) : referent_(referent) {}

    // A new strong reference, or an empty one when the referent is gone or going.
    ReferentPtr<WeakReferent> Acquire();

   private:
    friend class WeakReferent;

    SpinLock lock_;
    WeakReferent* referent_ ABSL_GUARDED_BY(lock_);
  };

  // The proxy of this object, made on first use; the caller gets a reference to it. Returns null
  // after deleting the object when no ReferentPtr owned it (see WeakReferentPtr).
  static ReferentPtr<Proxy> GetProxy(WeakReferent* referent);

 protected:
  // Cuts the proxy loose, then deletes the object.
  void OnReferenceCountZero() override;

  // From here on, weak pointers yield nothing. A class that overrides OnReferenceCountZero() calls
  // this before it deletes the object.
  void DetachProxy();

 private:
  // A reference to `referent` if its count is above 0. The caller keeps it from being deleted.
  static ReferentPtr<WeakReferent> ProbeAndAcquire(WeakReferent* referent);

  std::atomic<Proxy*> proxy_ = nullptr;
};

// A weak pointer to a T derived from WeakReferent. Thread-compatible, like ReferentPtr.
template <typename T>
class WeakReferentPtr {
 public:
  WeakReferentPtr() = default;
  // `object` must be owned by some ReferentPtr: one that is not is logged at ERROR and deleted.
  explicit WeakReferentPtr(T* object) { *this = object; }

  WeakReferentPtr& operator=(T* object) {
    proxy_.reset();
    if (object != nullptr) proxy_ = WeakReferent::GetProxy(object);
    return *this;
  }

  // Empty when the object is gone.
  ReferentPtr<T> Acquire() const {
    if (!proxy_) return ReferentPtr<T>();
    ReferentPtr<WeakReferent> strong = proxy_->Acquire();
    return ReferentPtr<T>(static_cast<T*>(strong.get()));
  }

  void reset() { proxy_.reset(); }

 private:
  ReferentPtr<WeakReferent::Proxy> proxy_;
};

}  // namespace vek::base
