#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "vek/base/shareable.h"

namespace vek::base {

// Deletes one of the library's singletons when the library unloads.
class StaticDeleterBase {
 public:
  explicit StaticDeleterBase(std::string type_name) : type_name_(std::move(type_name)) {}
  StaticDeleterBase(const StaticDeleterBase&) = delete;
  StaticDeleterBase& operator=(const StaticDeleterBase&) = delete;
  virtual ~StaticDeleterBase() = default;

  const std::string& type_name() const { return type_name_; }

  // From now on, destroying this deleter leaves its object alone.
  void Disarm() { armed_ = false; }

 protected:
  bool armed() const { return armed_; }

 private:
  const std::string type_name_;
  bool armed_ = true;
};

template <typename T>
class StaticDeleter final : public StaticDeleterBase {
 public:
  // `slot` is where the singleton is published. It is cleared first, so that whatever runs later
  // in the unloading makes a fresh singleton rather than use a deleted one.
  StaticDeleter(std::string type_name, T* object, std::atomic<T*>* slot)
      : StaticDeleterBase(std::move(type_name)), object_(object), slot_(slot) {}

  ~StaticDeleter() override {
    if (!armed()) return;
    T* expected = object_;
    slot_->compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    delete object_;
  }

 private:
  T* const object_;
  std::atomic<T*>* const slot_;
};

// The process-wide list of static deleters. At unload it deletes them from the last added to the
// first, so the log writer, which is always added first, lets the others log while they go.
// Thread-safe.
class StaticDeleterDeleter final : public Shareable {
 public:
  // Made on first use. Null once the library has begun to unload.
  static StaticDeleterDeleter* GetInstance();

  ~StaticDeleterDeleter() override;

  void Add(std::unique_ptr<StaticDeleterBase> deleter) ABSL_LOCKS_EXCLUDED(mutex_);

  // The type names in order of registration; for diagnostics.
  std::vector<std::string> TypeNames() const ABSL_LOCKS_EXCLUDED(mutex_);

 private:
  StaticDeleterDeleter() = default;

  mutable absl::Mutex mutex_;
  std::vector<std::unique_ptr<StaticDeleterBase>> deleters_ ABSL_GUARDED_BY(mutex_);
};

// Has `object`, published in `slot`, deleted when the library unloads. Once unloading has begun,
// the object is left for the process to end with.
template <typename T>
void AddStaticDeleter(std::string type_name, T* object, std::atomic<T*>* slot) {
  if (StaticDeleterDeleter* deleters = StaticDeleterDeleter::GetInstance()) {
    deleters->Add(std::make_unique<StaticDeleter<T>>(std::move(type_name), object, slot));
  }
}

// The singleton published in `slot`, made by `make` on first use. Of callers that race, the first
// to publish wins and the others delete what they made. Deleted when the library unloads.
template <typename T, typename Make>
T* GetOrMakeSingleton(std::atomic<T*>* slot, std::string type_name, Make make) {
  T* object = slot->load(std::memory_order_acquire);
  if (object != nullptr) return object;
  T* fresh = make();
  if (!slot->compare_exchange_strong(object, fresh, std::memory_order_acq_rel)) {
    delete fresh;
    return object;
  }
  AddStaticDeleter(std::move(type_name), fresh, slot);
  return fresh;
}

}  // namespace vek::base
