// Answers an upload with an arbitrary HTTP code, body and header lines. Checks that the upload's
// status follows from the code alone, that only an accepted or malformed request lets its event
// go, and that the wait asked for never overflows: a parsed wait of zero or less, or no parse on a
// 200, behaves as the service meant.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "absl/log/globals.h"
#include "absl/log/initialize.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "google/protobuf/stubs/logging.h"
#include "util/time/fake_clock.h"
#include "zorvlog/cplusplus/fake_http_service.h"
#include "zorvlog/cplusplus/http_client.h"
#include "zorvlog/cplusplus/in_memory_log_store.h"
#include "zorvlog/cplusplus/log_store.h"
#include "zorvlog/cplusplus/portable_drayfell_uploader.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace {

using namespace ::wireless_kelvane_zorv_zorvlog;  // NOLINT(google-build-using-namespace)

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

absl::StatusCode ExpectedCode(int code) {
  switch (code) {
    case 200:
      return absl::StatusCode::kOk;
    case 400:
      return absl::StatusCode::kInvalidArgument;
    case 401:
      return absl::StatusCode::kUnauthenticated;
    case 403:
      return absl::StatusCode::kPermissionDenied;
    default:
      return absl::StatusCode::kUnknown;
  }
}

// The store that the uploads drain, kept from one input to the next.
LogStore* Store() {
  static LogStore* const store = [] {
    // Until logging is initialized, every message goes to stderr whatever the threshold; the
    // uploader logs each failed send, which would flood the output and slow the runs.
    absl::InitializeLog();
    absl::SetStderrThreshold(absl::LogSeverityAtLeast::kInfinity);
    // Nor is a parse of a body that is not valid UTF-8 worth a line each time.
    google::protobuf::SetLogHandler(nullptr);
    LogStoreConfig config;
    config.context.set_account_name("fuzzer");
    config.max_batch_events = 1000;
    return *InMemoryLogStore::GetOrCreate(config);
  }();
  return store;
}

struct World {
  World() { service.AnswerOnCallingThread(); }

  util::FakeClock clock;
  FakeHttpService service;
  PortableDrayfellUploader uploader{service.NewClient(), [] { return std::string(); }, "url",
                                    &clock};
  LogStore* store = Store();
};

// The service keeps every request it is sent, so a long run makes it anew now and then; making it
// for each input would halve the rate.
World* WorldForInput() {
  constexpr int kInputsPerWorld = 10'000;
  static std::unique_ptr<World> world;
  static int inputs = 0;
  if (inputs++ % kInputsPerWorld == 0) world = std::make_unique<World>();
  return world.get();
}

size_t Pending(LogStore* store) {
  absl::StatusOr<std::unique_ptr<LogEventSet>> batch = store->ReadBatch();
  return *batch == nullptr ? 0 : (*batch)->log_events().size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  World* const world = WorldForInput();
  HttpClient::HttpResponse response;
  response.code = 100 + data[0] % 5 * 100 + data[1] % 5;
  response.body.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (!response.body.empty()) response.unparsed_headers.push_back(response.body.substr(0, 8));

  if (Pending(world->store) == 0)
    Require(world->store->Add(std::make_unique<LogEvent>()).ok(), "add");
  // A fresh start each time, so that the clock never reaches the end of time.
  world->clock.SetWallTime(util::FakeClock::kDefaultStart);
  world->uploader.ResetBackoff();
  world->service.Enqueue(response);
  const absl::Status status = world->uploader.Upload(world->store);
  Require(status.code() == ExpectedCode(response.code), "the status does not follow the code");
  const bool gone = response.code == 200 || response.code == 400;
  Require((Pending(world->store) == 0) == gone, "the wrong events left the store");

  LogResponse parsed;
  absl::Duration wait = absl::Seconds(60);
  if (!response.body.empty() && parsed.ParseFromString(response.body)) {
    wait = absl::Milliseconds(parsed.next_request_wait_millis());
  }
  const bool allowed_now = world->uploader.CheckValidForUpload().ok();
  Require(allowed_now == (wait <= absl::ZeroDuration()), "the wait is not the one asked for");
  if (wait > absl::ZeroDuration() && wait < absl::InfiniteDuration()) {
    world->clock.Advance(wait);
    Require(world->uploader.CheckValidForUpload().ok(), "the wait outlasts what was asked for");
  }
  return 0;
}
