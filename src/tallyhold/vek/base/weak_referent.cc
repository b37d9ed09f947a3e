#include "vek/base/weak_referent.h"

#include "vek/base/logger.h"

namespace vek::base {

ReferentPtr<WeakReferent> WeakReferent::Proxy::Acquire() {
  const SpinLockHolder hold(&lock_);
  if (referent_ == nullptr) return ReferentPtr<WeakReferent>();
  return ProbeAndAcquire(referent_);
}

ReferentPtr<WeakReferent> WeakReferent::ProbeAndAcquire(WeakReferent* referent) {
  // Probe first: taking a plain reference to an object at 0 would revive one being deleted.
  std::atomic<int32_t>& count = referent->count_;
  ReferentPtr<WeakReferent> result;
  if (count.fetch_add(1, std::memory_order_acq_rel) > 0)
    result = ReferentPtr<WeakReferent>(referent);
  // Never the last release: that is the probe's own reference, not an owner's.
  count.fetch_sub(1, std::memory_order_acq_rel);
  return result;
}

ReferentPtr<WeakReferent::Proxy> WeakReferent::GetProxy(WeakReferent* referent) {
  const bool owned = referent->reference_count() > 0;
  if (!owned) {
    VEK_LOG(ERROR) << "Input pointer was not owned by a ReferentPtr and will be deleted";
  }
  // Keeps the object alive while the proxy goes in; for an unowned object, its release deletes it.
  const ReferentPtr<WeakReferent> hold(referent);
  Proxy* proxy = referent->proxy_.load(std::memory_order_acquire);
  if (proxy == nullptr) {
    auto* fresh = new (referent->allocator()) Proxy(referent);
    // The referent's own reference to its proxy.
    fresh->AddReference();
    if (referent->proxy_.compare_exchange_strong(proxy, fresh, std::memory_order_acq_rel)) {
      proxy = fresh;
    } else {
      fresh->ReleaseReference();
    }
  }
  if (!owned) return ReferentPtr<Proxy>();
  return ReferentPtr<Proxy>(proxy);
}

void WeakReferent::OnReferenceCountZero() {
  DetachProxy();
  delete this;
}

void WeakReferent::DetachProxy() {
  if (Proxy* proxy = proxy_.exchange(nullptr, std::memory_order_acq_rel)) {
    {
      const SpinLockHolder hold(&proxy->lock_);
      proxy->referent_ = nullptr;
    }
    proxy->ReleaseReference();
  }
}

}  // namespace vek::base
