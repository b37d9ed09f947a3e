#include "vek/base/static_deleter.h"

#include "vek/base/logger.h"

namespace vek::base {
namespace {

std::atomic<StaticDeleterDeleter*> g_deleters = nullptr;
std::atomic<bool> g_unloading = false;

// Keeps the list until the library unloads, and then lets it go.
class Holder {
 public:
  explicit Holder(StaticDeleterDeleter* deleters) : deleters_(deleters) {}
  ~Holder() {
    g_unloading.store(true, std::memory_order_release);
    g_deleters.store(nullptr, std::memory_order_release);
  }

 private:
  const ReferentPtr<StaticDeleterDeleter> deleters_;
};

}  // namespace

StaticDeleterDeleter* StaticDeleterDeleter::GetInstance() {
  if (g_unloading.load(std::memory_order_acquire)) return nullptr;
  if (StaticDeleterDeleter* deleters = g_deleters.load(std::memory_order_acquire)) return deleters;
  // The writer registers itself first, through this very function; it must outlive the rest.
  EnsureLogEntryWriter();
  StaticDeleterDeleter* deleters = g_deleters.load(std::memory_order_acquire);
  if (deleters != nullptr) return deleters;

  auto* fresh = new StaticDeleterDeleter;
  fresh->AddReference();
  if (!g_deleters.compare_exchange_strong(deleters, fresh, std::memory_order_acq_rel)) {
    fresh->ReleaseReference();
    return deleters;
  }
  // A function-local static: its destructor runs when the library unloads. Adopts the reference.
  static Holder holder(fresh);
  fresh->ReleaseReference();
  return fresh;
}

StaticDeleterDeleter::~StaticDeleterDeleter() ABSL_NO_THREAD_SAFETY_ANALYSIS {
  // This runs as the library unloads, when the system may have ended a thread that held the
  // mutex. The singletons are then left for the process to end with, rather than wait for ever.
  if (!mutex_.TryLock()) {
    for (const auto& deleter : deleters_) deleter->Disarm();
    return;
  }
  std::vector<std::unique_ptr<StaticDeleterBase>> deleters;
  deleters.swap(deleters_);
  mutex_.Unlock();
  // The deleters run unlocked, since what they delete may log or make singletons.
  while (!deleters.empty()) deleters.pop_back();
}

void StaticDeleterDeleter::Add(std::unique_ptr<StaticDeleterBase> deleter) {
  absl::MutexLock lock(&mutex_);
  deleters_.push_back(std::move(deleter));
}

std::vector<std::string> StaticDeleterDeleter::TypeNames() const {
  absl::MutexLock lock(&mutex_);
  std::vector<std::string> names;
  names.reserve(deleters_.size());
  for (const auto& deleter : deleters_) names.push_back(deleter->type_name());
  return names;
}

}  // namespace vek::base
