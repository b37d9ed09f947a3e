#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
#include "util/task/error_space.h"

namespace util {

// Finds an error space by its name. Spaces register a factory at load; the first lookup calls the
// factories and builds the map that later lookups read without a lock. The canonical space is
// always found as "generic" and is never stored. Thread-safe.
class ErrorSpaceRegistry {
 public:
  using Factory = const ErrorSpace* (*)();

  ErrorSpaceRegistry() = default;
  ErrorSpaceRegistry(const ErrorSpaceRegistry&) = delete;
  ErrorSpaceRegistry& operator=(const ErrorSpaceRegistry&) = delete;
  ~ErrorSpaceRegistry();

  // The process-wide registry, which is never destroyed.
  static ErrorSpaceRegistry& Global();

  // Register and Find on the process-wide registry.
  static bool Register(Factory factory) { return Global().Add(factory); }
  static const ErrorSpace* Find(absl::string_view name) { return Global().Lookup(name); }

  // Returns true. Before the first lookup the factory only waits; after it, it is called at once,
  // and its space replaces one of the same name that was registered after the first lookup.
  bool Add(Factory factory);

  // The space of that name, or null. Of spaces registered before the first lookup under one name,
  // the last one registered wins.
  const ErrorSpace* Lookup(absl::string_view name);

  // Whether a lookup has built the map yet.
  bool built() const { return main_.load(std::memory_order_acquire) != nullptr; }

 private:
  using Map = absl::flat_hash_map<absl::string_view, const ErrorSpace*>;

  const Map& BuildMain();

  absl::Mutex mutex_;
  std::vector<Factory> pending_ ABSL_GUARDED_BY(mutex_);
  // Published once, then never changed: read without the mutex.
  std::atomic<const Map*> main_{nullptr};
  std::unique_ptr<Map> late_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace util
