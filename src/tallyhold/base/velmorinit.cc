/*
 * Keeps start-up steps in ordered maps by type and name. Run marks the pending steps and collects
 * their bodies under the lock, then calls them after releasing it, so two threads running one type
 * never start the same step twice, though one may return while the other's steps still run.
 */
#include "base/velmorinit.h"

#include <string>
#include <vector>

#include "absl/log/log.h"

namespace base {

InitializerRegistry& InitializerRegistry::Global() {
  // Created on first use, so that static initializers in any file can register steps, whatever
  // their order.
  static InitializerRegistry* const registry = new InitializerRegistry;
  return *registry;
}

void InitializerRegistry::Register(absl::string_view type, absl::string_view name, Body body) {
  const absl::MutexLock lock(&mutex_);
  Type& of_type = types_[std::string(type)];
  if (of_type.any_executed) {
    LOG(ERROR) << "Registering initializer '" << name << "' too late: some initializers of type '"
               << type << "' have executed";
  }
  const auto [entry, added] =
      of_type.initializers.try_emplace(std::string(name), Initializer{body});
  if (!added) LOG(FATAL) << "There is more than one initializer with name '" << name;
}

void InitializerRegistry::Run(absl::string_view type) {
  std::vector<Body> bodies;
  {
    const absl::MutexLock lock(&mutex_);
    Type& of_type = types_[std::string(type)];
    // Set even when the type has no steps yet, so that a later Register still reports being late.
    of_type.any_executed = true;
    for (auto& [name, initializer] : of_type.initializers) {
      if (initializer.executed) continue;
      initializer.executed = true;
      // Map order makes this name order. A step registered while these bodies run is not in the
      // list and waits for the next Run.
      bodies.push_back(initializer.body);
    }
  }
  // Outside the lock: a step may register further steps.
  for (const Body body : bodies) body();
}

bool InitializerRegistry::IsRegistered(absl::string_view type, absl::string_view name) const {
  const absl::MutexLock lock(&mutex_);
  const auto of_type = types_.find(type);
  return of_type != types_.end() && of_type->second.initializers.contains(name);
}

}  // namespace base
