#pragma once

#include <map>
#include <string>

#include "absl/base/thread_annotations.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"

namespace base {

// Start-up steps that a process's start-up routine runs once, by type (such as "module") and
// name. Thread-safe.
class InitializerRegistry {
 public:
  using Body = void (*)();

  InitializerRegistry() = default;
  InitializerRegistry(const InitializerRegistry&) = delete;
  InitializerRegistry& operator=(const InitializerRegistry&) = delete;

  // The process-wide registry, which is never destroyed.
  static InitializerRegistry& Global();

  // Adds a step. One registered after steps of its type have run is logged as too late, and
  // still added; a second step under a name ends the process.
  void Register(absl::string_view type, absl::string_view name, Body body);

  // Runs the steps of `type` that have not run, in the order of their names.
  void Run(absl::string_view type);

  bool IsRegistered(absl::string_view type, absl::string_view name) const;

 private:
  struct Initializer {
    Body body;
    bool executed = false;
  };
  struct Type {
    std::map<std::string, Initializer, std::less<>> initializers;
    bool any_executed = false;
  };

  mutable absl::Mutex mutex_;
  std::map<std::string, Type, std::less<>> types_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace base
