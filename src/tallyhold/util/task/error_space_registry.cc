/*
 * Keeps factories in a list until a lookup needs the map, then calls them and publishes it for
 * reading without the mutex. Spaces added later go into a second map that is read under the mutex.
 * Add() and the build take the same mutex, so no factory slips in between the two.
 */
#include "util/task/error_space_registry.h"

#include <memory>

namespace util {
namespace {

constexpr absl::string_view kCanonicalName = "generic";

}  // namespace

ErrorSpaceRegistry::~ErrorSpaceRegistry() { delete main_.load(std::memory_order_acquire); }

ErrorSpaceRegistry& ErrorSpaceRegistry::Global() {
  static ErrorSpaceRegistry* const registry = new ErrorSpaceRegistry;
  return *registry;
}

bool ErrorSpaceRegistry::Add(Factory factory) {
  const absl::MutexLock lock(&mutex_);
  if (!built()) {
    pending_.push_back(factory);
    return true;
  }
  // This runs with mutex_ held, so a factory must not call Add() on the same registry.
  const ErrorSpace* space = factory();
  const absl::string_view name = space->SpaceName();
  if (name == kCanonicalName) return true;
  if (late_ == nullptr) late_ = std::make_unique<Map>();
  (*late_)[name] = space;
  return true;
}

const ErrorSpace* ErrorSpaceRegistry::Lookup(absl::string_view name) {
  if (name == kCanonicalName) return CanonicalErrorSpace();
  const Map* main = main_.load(std::memory_order_acquire);
  if (main == nullptr) main = &BuildMain();
  // The main map is asked first, so a late space does not replace one of the same name that was
  // there at the build.
  if (const auto found = main->find(name); found != main->end()) return found->second;

  const absl::ReaderMutexLock lock(&mutex_);
  if (late_ == nullptr) return nullptr;
  const auto found = late_->find(name);
  return found == late_->end() ? nullptr : found->second;
}

const ErrorSpaceRegistry::Map& ErrorSpaceRegistry::BuildMain() {
  const absl::MutexLock lock(&mutex_);
  // Another thread may have built the map between the caller's check and this lock.
  if (const Map* main = main_.load(std::memory_order_acquire)) return *main;
  auto main = std::make_unique<Map>(pending_.size());
  for (const Factory factory : pending_) {
    const ErrorSpace* space = factory();
    const absl::string_view name = space->SpaceName();
    if (name != kCanonicalName) (*main)[name] = space;
  }
  pending_ = {};
  // The release store pairs with the acquire loads, so a reader that sees the pointer also sees
  // the filled map.
  main_.store(main.get(), std::memory_order_release);
  return *main.release();
}

}  // namespace util
