#include "metricsrecorder/session_id_generator.h"

#include <string>
#include <string_view>

#include "absl/base/thread_annotations.h"
#include "absl/random/random.h"
#include "absl/random/uniform_int_distribution.h"
#include "absl/synchronization/mutex.h"

namespace zorv::games::metricsrecorder {
namespace {

// One per process, so that its lock cannot belong to any one recorder: a host that replaces the
// recorder leaves the old one running beside the new.
struct SharedRandom {
  absl::Mutex mutex;
  absl::BitGen bit_gen ABSL_GUARDED_BY(mutex);
};

SharedRandom& Random() {
  static SharedRandom* const kRandom = new SharedRandom;
  return *kRandom;
}

}  // namespace

std::string BaseSessionIdGenerator::Generate() {
  static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
  SharedRandom& random = Random();
  absl::uniform_int_distribution<size_t> letter(0, kLetters.size() - 1);
  std::string id(kLength, ' ');
  const absl::MutexLock lock(&random.mutex);
  for (char& c : id) c = kLetters[letter(random.bit_gen)];
  return id;
}

}  // namespace zorv::games::metricsrecorder
