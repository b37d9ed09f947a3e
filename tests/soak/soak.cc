// Loads both DLLs into one process and has 8 threads make random calls of every recording export,
// with good and bad arguments, while sessions, tokens and transports change and the stand-in
// logging service fails at random. At the end every event that was recorded must have reached the
// service exactly once, as a record or in a rate-limit count, and the process must hold no more
// handles and threads, and not much more memory, than after its warm-up.
//
// The committed memory rises and falls by about a megabyte with each worker thread that a replaced
// transport still winds down, so one reading says little. The soak compares the lowest reading
// just after the warm-up with the lowest one at the end of the run.
//
//   soak [--seconds=N]    N defaults to 5, the short form that the tests run.
//
// It needs the launcher of support/loopback_server.h, and the port of TALLYHOLD_LOG_HOST to itself.

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "faultwarden.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "support/loopback_server.h"
#include "tallyhold.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace {

using ::test_support::LoopbackServer;
using ::wireless_kelvane_zorv_tesselwick::Record;
using ::wireless_kelvane_zorv_tesselwick::TesselwickRecordBatch;
using ::wireless_kelvane_zorv_zorvlog::LogRequest;

constexpr int kThreads = 8;
constexpr int kTestingLogSource = 1649;
constexpr int kUnknownLogSource = 4242;
constexpr int64_t kRateLimitExceeded = 3;  // RECORDER_RATE_LIMIT_EXCEEDED
// Codes of our own for each kind, so that what arrives can be told apart.
constexpr std::array<int64_t, 4> kInstantCodes = {20001, 20002, 20003, 20004};
constexpr int64_t kDurationCode = 20005;
constexpr int64_t kCounterCode = 20006;
constexpr int64_t kCounterDescriptors = 4;  // Below the cap of 30 records per code and batch.
constexpr int64_t kFrameTime = 10008;       // Has a histogram.
constexpr int64_t kSummarized = 10013;
constexpr int64_t kHistogramRange = 2500;
constexpr std::string_view kUploadTarget = "/log?hasfast=true";
constexpr int kMostFlushes = 50;

// What may grow between the end of the warm-up and the end: a few handles that the system caches,
// and the memory of the allocator's free lists, which has reached 24 MB in the short form on a
// loaded machine. A transport that leaks its 20 worker threads, or events that are never freed, go
// far beyond.
constexpr int64_t kHandleSlack = 64;
constexpr int64_t kThreadSlack = 2;
constexpr int64_t kMemorySlackBytes = int64_t{64} << 20;
// Wine's WinINet keeps about 39 KiB of every TLS connection that the server closes, whatever the
// program does with its handles; a program that uses nothing but WinINet keeps the same. The
// service closes one with each request that it drops, so under Wine that much per dropped request
// may stay on top of the slack.
constexpr int64_t kWineBytesPerClosedConnection = int64_t{39} << 10;

// What the callers recorded, and what the service received, in the same terms.
struct Tally {
  absl::flat_hash_map<int64_t, int64_t> records;  // Instant and duration records, by code.
  int64_t counter_steps = 0;
  int64_t histogram_values = 0;
  int64_t summarized_values = 0;

  Tally() {
    for (const int64_t code : kInstantCodes) records[code] = 0;
    records[kDurationCode] = 0;
  }

  bool operator==(const Tally&) const = default;
};

struct Recorded {
  std::array<std::atomic<int64_t>, kInstantCodes.size()> instant{};
  std::atomic<int64_t> durations{0};
  std::atomic<int64_t> counter_steps{0};
  std::atomic<int64_t> histogram_values{0};
  std::atomic<int64_t> summarized_values{0};

  Tally ToTally() const {
    Tally tally;
    for (size_t i = 0; i < kInstantCodes.size(); ++i) tally.records[kInstantCodes[i]] = instant[i];
    tally.records[kDurationCode] = durations;
    tally.counter_steps = counter_steps;
    tally.histogram_values = histogram_values;
    tally.summarized_values = summarized_values;
    return tally;
  }
};

struct Footprint {
  int64_t handles = 0;  // 0 where the system does not count them, as Wine does not.
  int64_t threads = 0;
};

int64_t CommittedBytes() {
  PROCESS_MEMORY_COUNTERS memory{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory))) return 0;
  return static_cast<int64_t>(memory.PagefileUsage);
}

Footprint Measure() {
  Footprint footprint;
  DWORD handles = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &handles)) footprint.handles = handles;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++footprint.threads;
  }
  CloseHandle(snapshot);
  return footprint;
}

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The lowest committed memory seen in a stretch of the run, and how many requests the service had
// dropped by then.
struct Floor {
  int64_t committed_bytes = std::numeric_limits<int64_t>::max();
  int64_t dropped_requests = 0;

  void Take(int64_t committed, int64_t dropped) {
    if (committed >= committed_bytes) return;
    committed_bytes = committed;
    dropped_requests = dropped;
  }
};

// Serialized RecordDetails that do not parse: a field of length 100 with 2 bytes.
constexpr char kBrokenDetails[] = {0x2A, 100, 1, 2};

// One caller: a random mix of every recording export, and of the calls that change the session,
// the tokens and the transport.
void Call(std::mt19937_64& random, Recorded& recorded) {
  const auto pick = [&](int64_t below) {
    return std::uniform_int_distribution<int64_t>(0, below - 1)(random);
  };
  const size_t instant = static_cast<size_t>(pick(kInstantCodes.size()));
  const int64_t code = kInstantCodes[instant];
  switch (pick(24)) {
    case 0:
      add_instant_event(code);
      break;
    case 1:
      add_instant_event_with_descriptor(code, pick(100));
      break;
    case 2:
      add_instant_event_with_metric(code, pick(1000) - 500);
      break;
    case 3:
      add_instant_event_with_serialized_details(code, kBrokenDetails, sizeof(kBrokenDetails));
      break;
    case 4:
      add_instant_event_with_serialized_details(code, nullptr, 7);
      break;
    case 5:
      add_instant_event_with_descriptor_and_serialized_details(code, 1, kBrokenDetails, -1);
      break;
    case 6:
      add_instant_event_with_package_details(code, "com.example.soak", "1.0", 1);
      break;
    case 7:
      add_instant_event_with_metric_and_package_name(code, 7, nullptr);
      break;
    case 8:
      increment_high_frequency_descriptor_event_step(kCounterCode, pick(kCounterDescriptors), 3);
      recorded.counter_steps += 3;
      return;
    case 9:
      increment_high_frequency_descriptor_event(kCounterCode, pick(kCounterDescriptors));
      recorded.counter_steps += 1;
      return;
    case 10:
    case 11: {
      const int64_t value = pick(kHistogramRange + 100) - 100;  // Negative values are dropped.
      increment_histogram_metric(kFrameTime, value);
      if (value >= 0) ++recorded.histogram_values;
      return;
    }
    case 12:
      increment_histogram_metric(kInstantCodes[0], 5);
      return;  // No histogram: dropped.
    case 13:
      increment_summarized_metric(kSummarized, pick(1 << 20));
      ++recorded.summarized_values;
      return;
    case 14:
      merge_summarized_metric(kSummarized, kBrokenDetails, sizeof(kBrokenDetails));
      return;
    case 15:
      add_duration_event(kDurationCode, pick(100));
      ++recorded.durations;
      return;
    case 16: {
      const uint64_t id = start_duration_event(kDurationCode);
      if (pick(2) == 0) {
        cancel_duration_event(id);
      } else if (end_duration_event(id)) {
        ++recorded.durations;
      }
      end_duration_event(id);  // Closed already.
      return;
    }
    case 17:
      add_duration_event(kDurationCode, -1);
      return;  // Records nothing.
    case 18:
      start_new_session();
      return;
    case 19:
      start_new_session_overwrite_invariants(kBrokenDetails, sizeof(kBrokenDetails));
      return;
    case 20: {
      const std::string token = absl::StrFormat("token-%d", pick(3));
      set_experiment_token(token.data(), static_cast<int>(token.size()));
      set_experiment_token(nullptr, 4);  // Does nothing.
      return;
    }
    case 21:
      clear_experiment_token();
      return;
    case 22:
      set_oauth_token(pick(2) == 0 ? "" : "soak-bearer");
      return;
    default:
      initialize_drayfell_transport(nullptr, pick(4) == 0 ? kUnknownLogSource : kTestingLogSource);
      set_brenmoss_cookie("soak-cookie");
      update_annotation("soak", "on");
      return;
  }
  ++recorded.instant[instant];
}

// The service answers at random for a while: mostly 200, else 500 or a dropped connection. 400
// would throw the events away by design, so it never comes.
void Misbehave(LoopbackServer& server, std::mt19937_64& random) {
  LoopbackServer::Answer answer;
  switch (std::uniform_int_distribution<int>(0, 5)(random)) {
    case 0:
      answer.status = 500;
      break;
    case 1:
      answer.drop = true;
      break;
    default:
      break;
  }
  server.SetDefault(answer);
}

void Count(const TesselwickRecordBatch& batch, Tally& tally) {
  for (const Record& record : batch.records()) {
    const auto& details = record.event_details();
    const int64_t code = record.event_code();
    if (code == kRateLimitExceeded) {
      // The records that the cap of one batch dropped, counted in a later one.
      const auto dropped = tally.records.find(details.event_descriptor());
      if (dropped != tally.records.end()) {
        dropped->second += static_cast<int64_t>(details.high_frequency_count());
      }
    } else if (code == kCounterCode) {
      tally.counter_steps += static_cast<int64_t>(details.high_frequency_count());
    } else if (code == kFrameTime) {
      for (const auto& bucket : details.histogram_buckets())
        tally.histogram_values += bucket.count();
    } else if (code == kSummarized) {
      tally.summarized_values += details.statistics().num_values();
    } else if (const auto ours = tally.records.find(code); ours != tally.records.end()) {
      ++ours->second;
    }
  }
}

// Adds what the service accepted, the requests that it answered 200, and counts those that it
// dropped.
void AddReceived(const std::vector<LoopbackServer::Request>& requests, Tally& tally,
                 int64_t& dropped, bool& parsed) {
  for (const auto& request : requests) {
    if (request.answer_status == 0) ++dropped;
    if (request.answer_status != 200 || request.target != kUploadTarget) continue;
    LogRequest log_request;
    parsed &= log_request.ParseFromString(request.body);
    for (const auto& event : log_request.log_event()) {
      TesselwickRecordBatch batch;
      parsed &= batch.ParseFromString(event.source_extension());
      Count(batch, tally);
    }
  }
}

std::string Describe(const Tally& tally) {
  std::string text;
  for (const int64_t code : kInstantCodes) {
    absl::StrAppendFormat(&text, "%d: %d, ", code, tally.records.at(code));
  }
  absl::StrAppendFormat(&text, "durations %d, counter steps %d, histogram %d, summarized %d",
                        tally.records.at(kDurationCode), tally.counter_steps,
                        tally.histogram_values, tally.summarized_values);
  return text;
}

bool Grew(const char* what, int64_t before, int64_t after, int64_t slack) {
  if (before == 0 && after == 0) {
    absl::PrintF("%s: not counted by this system\n", what);
    return false;
  }
  absl::PrintF("%s: %d after the warm-up, %d at the end\n", what, before, after);
  return after > before + slack;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!argument.starts_with("--seconds=") || !absl::SimpleAtoi(argument.substr(10), &seconds) ||
        seconds < 1) {
      absl::FPrintF(stderr, "Usage: soak [--seconds=N]\n");
      return 2;
    }
  }
  uint32_t port = 0;
  const std::string_view log_host = TALLYHOLD_LOG_HOST;
  if (!log_host.starts_with("localhost:") || !absl::SimpleAtoi(log_host.substr(10), &port) ||
      port > UINT16_MAX) {
    absl::FPrintF(stderr, "soak: needs a build whose TALLYHOLD_LOG_HOST is localhost:PORT\n");
    return 2;
  }
  LoopbackServer server(LoopbackServer::Security::kTrusted, static_cast<uint16_t>(port));

  // Every transport that the callers make has the same logging context as this first one, so
  // that each takes over the events that the one before it left pending.
  initialize_drayfell_transport(nullptr, kTestingLogSource);
  register_crash_handler_with_version("TallyholdSoak", "1.0.0");

  Recorded recorded;
  std::atomic<bool> stop{false};
  std::vector<std::thread> callers;
  callers.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    callers.emplace_back([&, i] {
      std::mt19937_64 random(i + 1);
      while (!stop.load(std::memory_order_relaxed)) Call(random, recorded);
    });
  }
  std::mt19937_64 random(kThreads + 1);
  const absl::Time start = absl::Now();
  const absl::Duration stretch = absl::Seconds(seconds) / 5;
  const absl::Time warm = start + stretch;
  const absl::Time end = start + absl::Seconds(seconds);
  Footprint before;
  bool measured = false;
  bool parsed = true;
  Tally received;
  int64_t dropped = 0;
  Floor first_floor;
  Floor last_floor;
  for (absl::Time now = start; now < end; now = absl::Now()) {
    Misbehave(server, random);
    AddReceived(server.TakeRequests(), received, dropped, parsed);
    if (!measured && now >= warm) {
      before = Measure();
      measured = true;
    }
    if (now >= warm && now < warm + stretch) first_floor.Take(CommittedBytes(), dropped);
    if (now >= end - stretch) last_floor.Take(CommittedBytes(), dropped);
    // Paces the service's moods; nothing waits for it.
    absl::SleepFor(absl::Milliseconds(50));
  }
  stop = true;
  for (std::thread& caller : callers) caller.join();

  // With the service well again, every pending event must leave.
  server.SetDefault({});
  const Tally expected = recorded.ToTally();
  shutdown_recorder();
  AddReceived(server.TakeRequests(), received, dropped, parsed);
  // A change of token sends what is pending at once, whatever wait the service asked for before.
  for (int flush = 0; flush < kMostFlushes && received != expected; ++flush) {
    const std::string token = absl::StrFormat("flush-%d", flush);
    set_experiment_token(token.data(), static_cast<int>(token.size()));
    AddReceived(server.TakeRequests(), received, dropped, parsed);
  }
  const Footprint after = Measure();

  absl::PrintF("recorded: %s\nreceived: %s\n", Describe(expected), Describe(received));
  bool ok = parsed && received == expected;
  if (!parsed) absl::PrintF("a request or batch that the service accepted does not parse\n");
  ok &= !Grew("handles", before.handles, after.handles, kHandleSlack);
  ok &= !Grew("threads", before.threads, after.threads, kThreadSlack);
  const int64_t closed_connections = last_floor.dropped_requests - first_floor.dropped_requests;
  const int64_t wine_bytes = UnderWine() ? closed_connections * kWineBytesPerClosedConnection : 0;
  absl::PrintF(
      "requests dropped by the service: %d, %d of them between the lowest readings, whose "
      "connections Wine may keep %d bytes of\n",
      dropped, closed_connections, wine_bytes);
  ok &= !Grew("lowest committed bytes", first_floor.committed_bytes, last_floor.committed_bytes,
              kMemorySlackBytes + wine_bytes);
  absl::PrintF("%s\n", ok ? "soak passed" : "soak FAILED");
  return ok ? 0 : 1;
}
