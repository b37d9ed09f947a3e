// What replacing the HTTP client over and over costs in committed memory. Each round makes a
// network manager, whose pool starts its worker threads, has requests fail on its workers, and lets
// the manager go, which ends those threads. After a warm-up the process's private bytes must not
// grow by more than kLimitPerRound a round on average, and no more threads than one pool's may
// still hold allocation records. Records that outlived their threads added about two a round,
// some 300 bytes.
//
//   network_manager_churn [ROUNDS]     (default 300)

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "absl/synchronization/blocking_counter.h"
#include "private_bytes.h"
#include "url/canon_url.h"
#include "vek/base/allocatable.h"
#include "vek/base/allocator.h"
#include "vek/net/windows/windows_network_manager.h"

namespace {

constexpr int kWarmUpRounds = 30;
constexpr int kRequestsPerRound = 3 * vek::net::WindowsNetworkManager::kThreadCount;
constexpr double kLimitPerRound = 1024;

void ReplaceOnce() {
  const vek::base::ReferentPtr<vek::net::WindowsNetworkManager> manager =
      vek::net::WindowsNetworkManager::Create(vek::base::AllocatorRef{});
  // Nothing listens on port 1, so the requests fail quickly, but on the workers; enough of them at
  // once that most workers take one.
  absl::BlockingCounter done(kRequestsPerRound);
  for (int request = 0; request < kRequestsPerRound; ++request) {
    manager->Send(url::CanonUrl("http://127.0.0.1:1/"), vek::net::HttpRequest{},
                  [&](const std::string& /*body*/, const vek::net::ResponseInfo& /*info*/) {
                    done.DecrementCount();
                  });
  }
  done.Wait();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
  if (rounds <= kWarmUpRounds) {
    std::fprintf(stderr, "ROUNDS must be more than %d\n", kWarmUpRounds);
    return 2;
  }
  for (int round = 0; round < kWarmUpRounds; ++round) ReplaceOnce();
  const double start = bench::PrivateBytes();
  for (int round = kWarmUpRounds; round < rounds; ++round) ReplaceOnce();
  const double end = bench::PrivateBytes();
  const double per_round = (end - start) / (rounds - kWarmUpRounds);
  std::printf(
      "private bytes after warm-up %.1f MiB, at the end %.1f MiB: %.0f bytes a round; %zu threads "
      "hold allocation records\n",
      start / (1 << 20), end / (1 << 20), per_round,
      vek::base::Allocatable::LiveThreadRecordCount());
  if (per_round > kLimitPerRound) {
    std::printf("FAILED: more than %.0f bytes a round\n", kLimitPerRound);
    return 1;
  }
  if (vek::base::Allocatable::LiveThreadRecordCount() >
      vek::net::WindowsNetworkManager::kThreadCount) {
    std::printf("FAILED: ended threads kept their allocation records\n");
    return 1;
  }
  return 0;
}
