// tallyhold.dll freed by its host, as a careless host does: before `shutdown_recorder`, or without
// ever starting a recorder, and loaded again. One process per test, against a stand-in logging
// service on the port of the built-in endpoint.

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "support/child_process.h"
#include "support/loaded_dll.h"
#include "support/loopback_server.h"
#include "support/process_resources.h"
#include "tallyhold.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace {

using ::test_support::BuiltFile;
using ::test_support::LoadedDll;
using ::test_support::LoopbackServer;
using ::test_support::ResourcesAroundReloads;
using ::wireless_kelvane_zorv_tesselwick::Record;
using ::wireless_kelvane_zorv_tesselwick::TesselwickRecordBatch;
using ::wireless_kelvane_zorv_zorvlog::LogEvent;
using ::wireless_kelvane_zorv_zorvlog::LogRequest;
using ::wireless_kelvane_zorv_zorvlog::LogResponse;
using ::wireless_kelvane_zorv_zorvlog::TesselwickClientInfo;

constexpr int kLogSource = 1518;
// An event code that no schema names, recorded just before the DLL is freed.
constexpr int64_t kMark = 900'123;

bool CarriesMark(const LoopbackServer::Request& request) {
  LogRequest parsed;
  if (!parsed.ParseFromString(request.body)) return false;
  for (const LogEvent& event : parsed.log_event()) {
    TesselwickRecordBatch batch;
    if (!batch.ParseFromString(event.source_extension())) continue;
    for (const Record& record : batch.records()) {
      if (record.event_code() == kMark) return true;
    }
  }
  return false;
}

// Freed with its export thread and the network manager's workers running, the DLL stays loaded:
// the export a minute later still runs, uploads what was recorded before the unload, and the host
// lives on.
TEST(TallyholdUnloadTest, ADllThatStartedARecorderStaysLoadedAndExportsOnSchedule) {
  LoopbackServer service(LoopbackServer::Security::kTrusted, TALLYHOLD_LOG_PORT);
  LogResponse at_once;
  at_once.set_next_request_wait_millis(0);
  service.SetDefault({.status = 200, .body = at_once.SerializeAsString()});
  const std::wstring path = BuiltFile("tallyhold.dll").wstring();
  const LoadedDll dll(path);
  TesselwickClientInfo info;
  info.set_build_version("unload test");
  const std::string serialized = info.SerializeAsString();
  ASSERT_TRUE(dll.Export<decltype(initialize_recorder)>("initialize_recorder")(
      kLogSource, serialized.data(), static_cast<int>(serialized.size())));
  dll.Export<decltype(start_new_session)>("start_new_session")();
  ASSERT_EQ(service.Requests(1).size(), 1u) << "the session's first export";
  dll.Export<decltype(add_instant_event)>("add_instant_event")(kMark);

  ASSERT_TRUE(FreeLibrary(static_cast<HMODULE>(dll.handle())));
  EXPECT_EQ(GetModuleHandleW(path.c_str()), dll.handle());

  // Each call waits for at most a minute, and the export thread's comes a minute after the last.
  bool exported = false;
  for (int minute = 0; minute < 2 && !exported; ++minute) {
    const std::vector<LoopbackServer::Request> requests = service.Requests(2);
    exported = std::any_of(requests.begin(), requests.end(), CarriesMark);
  }
  EXPECT_TRUE(exported);
}

// A host may load and free the DLL any number of times without starting anything: the first load
// takes what the DLL keeps until the process ends, and every later one finds it and takes nothing
// more. A recorder started after all those loads uploads as any other.
TEST(TallyholdUnloadTest, ADllLoadedAndFreedManyTimesTakesNothingMoreAndStillUploads) {
  constexpr int kCycles = 300;
  const std::wstring path = BuiltFile("tallyhold.dll").wstring();
  const auto [before, after] = ResourcesAroundReloads(path, kCycles);
  EXPECT_EQ(after, before) << "after " << kCycles << " loads";
  EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr);

  LoopbackServer service(LoopbackServer::Security::kTrusted, TALLYHOLD_LOG_PORT);
  LogResponse at_once;
  at_once.set_next_request_wait_millis(0);
  service.SetDefault({.status = 200, .body = at_once.SerializeAsString()});
  const LoadedDll dll(path);
  TesselwickClientInfo info;
  info.set_build_version("unload test");
  const std::string serialized = info.SerializeAsString();
  ASSERT_TRUE(dll.Export<decltype(initialize_recorder)>("initialize_recorder")(
      kLogSource, serialized.data(), static_cast<int>(serialized.size())));
  dll.Export<decltype(add_instant_event)>("add_instant_event")(kMark);
  dll.Export<decltype(shutdown_recorder)>("shutdown_recorder")();
  const std::vector<LoopbackServer::Request> requests = service.Requests(1);
  EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), CarriesMark));
}

}  // namespace
