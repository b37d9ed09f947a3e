/*
 * Holds the process's current recorder and the ways it comes about: made on the first fetch, made
 * by InitializeRecorder, or installed by the host. Each of these changes the guarded pointers
 * under recorder_mutex and ends with PublishRecorder, while FetchRecorder normally reads just the
 * published copy. Transports for the recorder's log sources come from the CreateDrayfellTransport
 * overloads, which check the source, build a context and hand it to CreateUploadTransport.
 */
#include "logging/delegate/recorder_installation.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "absl/base/const_init.h"
#include "absl/base/thread_annotations.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "logging/delegate/registry_util.h"
#include "logging/delegate/serialized_message.h"
#include "logging/delegate/upload_transport.h"
#include "logging/tesselwick_recorder.h"
#include "zorv/games/tesselwick/logging/event_codes.pb.h"
#include "zorvlog/cplusplus/proto/log_context.pb.h"
#include "zorvlog/proto/log_source_enum.pb.h"

namespace tesselwick::logging::delegate {
namespace {

using ::wireless_kelvane_zorv_zorvlog::ClientInfo;
using ::wireless_kelvane_zorv_zorvlog::TesselwickClientInfo;
using ::wireless_kelvane_zorv_zorvlog::cplusplus::proto::LogContext;
using ::zorv::games::metricsrecorder::TransportInterface;
namespace log_sources = ::wireless_kelvane_zorv_zorvlog::LogSourceEnum;

// Constant initialization makes the mutex usable before any dynamic initializer has run.
ABSL_CONST_INIT absl::Mutex recorder_mutex(absl::kConstInit);
Recorder* current_recorder ABSL_GUARDED_BY(recorder_mutex) = nullptr;
// The current recorder when the library made it, else null.
TesselwickRecorder* own_recorder ABSL_GUARDED_BY(recorder_mutex) = nullptr;
// A copy of the two above, for the recording calls to read without the mutex, which every thread
// that records would otherwise queue on. Set under the mutex once they are complete; an installed
// pair is never freed, since a caller may still hold it, and a new one is made only when the host
// installs a recorder.
std::atomic<const CurrentRecorder*> published_recorder{nullptr};

// Call this last, once the recorder is set up: the release store pairs with the acquire load in
// FetchRecorder, so a thread that sees the new pair also sees everything written before it. The
// pair is not modified after that; a change publishes a new one.
void PublishRecorder() ABSL_EXCLUSIVE_LOCKS_REQUIRED(recorder_mutex) {
  published_recorder.store(
      current_recorder == nullptr ? nullptr : new CurrentRecorder{current_recorder, own_recorder},
      std::memory_order_release);
}

bool IsRecorderLogSource(int log_source) {
  return log_source == log_sources::TESSELWICK_RECORDER ||
         log_source == log_sources::TESSELWICK_RECORDER_TESTING ||
         log_source == log_sources::TESSELWICK_RECORDER_AUTOMATION;
}

LogContext ContextFor(int log_source, const TesselwickClientInfo* client_info) {
  LogContext context;
  // Both callers have passed the number through IsRecorderLogSource, so the cast yields one of the
  // three known sources.
  context.set_log_source(static_cast<log_sources::LogSource>(log_source));
  context.mutable_client_info()->set_client_type(ClientInfo::TESSELWICK);
  if (client_info != nullptr) {
    *context.mutable_client_info()->mutable_tesselwick_client_info() = *client_info;
  } else {
    context.set_account_name("");
  }
  return context;
}

}  // namespace

absl::StatusOr<std::unique_ptr<TransportInterface>> CreateDrayfellTransport(
    int log_source, const TesselwickClientInfo& client_info) {
  if (!IsRecorderLogSource(log_source)) {
    return absl::InvalidArgumentError(absl::StrCat("Invalid log source value: ", log_source));
  }
  return CreateUploadTransport(ContextFor(log_source, &client_info), LoggingEndpoint());
}

// Folds both failures, an unknown log source and a transport that could not be made, into null;
// the status with the reason is dropped.
std::unique_ptr<TransportInterface> CreateDrayfellTransport(int log_source) {
  if (!IsRecorderLogSource(log_source)) return nullptr;
  absl::StatusOr<std::unique_ptr<TransportInterface>> transport =
      CreateUploadTransport(ContextFor(log_source, nullptr), LoggingEndpoint());
  return transport.ok() ? *std::move(transport) : nullptr;
}

// Hands back the recorder it was given, whether or not a transport was made, so failure shows only
// in the log.
Recorder* CreateTransportFromRegistry(Recorder* recorder, std::optional<int> fallback) {
  LOG(INFO) << "Creating DrayfellTransport from registry";
  const absl::StatusOr<uint32_t> value = RegistryUtil::Get().ReadDword(
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velmor\\Zorv Games", L"LogSource"});
  bool made = false;
  if (!value.ok()) {
    LOG(ERROR) << "Unable to read log source value from registry: " << value.status();
  } else {
    // The registry holds an unsigned 32-bit value. One above the int32 range turns negative,
    // 0xFFFFFFFF into -1 for example, and then has to pass the same log source check as any other.
    const auto log_source = static_cast<int32_t>(*value);
    if (std::unique_ptr<TransportInterface> transport = CreateDrayfellTransport(log_source)) {
      recorder->SetTransport(std::move(transport));
      made = true;
      LOG(INFO) << "Successfully created DrayfellTransport using log source value read from "
                   "registry: "
                << log_source;
    } else {
      LOG(ERROR) << "Unable to create DrayfellTransport using log source value read from "
                    "registry: "
                 << log_source;
    }
  }
  // Tried after either failure: a value that could not be read, or one that gave no transport.
  if (fallback.has_value() && !made) {
    if (std::unique_ptr<TransportInterface> transport = CreateDrayfellTransport(*fallback)) {
      recorder->SetTransport(std::move(transport));
      LOG(INFO) << "Successfully created DrayfellTransport using fallback log source: "
                << *fallback;
    } else {
      LOG(ERROR) << "Unable to create DrayfellTransport using fallback log source value: "
                 << *fallback;
    }
  }
  return recorder;
}

CurrentRecorder FetchRecorder() {
  // The usual path, without the mutex. Null means that no recorder has been published yet or that
  // the host installed a null one.
  if (const CurrentRecorder* current = published_recorder.load(std::memory_order_acquire)) {
    return *current;
  }
  const absl::MutexLock lock(&recorder_mutex);
  // Checked again under the mutex, as another thread may have made the recorder since the load
  // above; without this, two threads could each create one.
  if (current_recorder == nullptr) {
    LOG(ERROR) << "Accessed recorder before initialization, using registry as fallback";
    own_recorder = new TesselwickRecorder;
    // Without a fallback, an unusable registry value leaves the recorder with no transport from
    // here. It becomes current all the same, and InitializeDrayfellTransport can supply one later.
    current_recorder = CreateTransportFromRegistry(own_recorder, std::nullopt);
    // Recorded while the mutex is held and before publishing, so other threads cannot fetch the
    // recorder ahead of this event.
    current_recorder->AddInstantEvent(RECORDER_ACCESS_BEFORE_INITIALIZATION);
    PublishRecorder();
  }
  return {current_recorder, own_recorder};
}

Recorder* GetRecorder() { return FetchRecorder().recorder; }

bool InitializeRecorder(int log_source, const void* client_info, int size) {
  const absl::MutexLock lock(&recorder_mutex);
  // A recorder made by an earlier fetch counts as well, so recording anything through GetRecorder
  // before this call makes it return false.
  if (current_recorder != nullptr) {
    LOG(ERROR) << "Recorder was already initialized";
    current_recorder->IncrementHighFrequencyEvent(RECORDER_INITIALIZED_TWICE, 1);
    return false;
  }
  TesselwickClientInfo parsed;
  if (!ParseSerialized(client_info, size, parsed)) {
    LOG(ERROR) << "Unable to parse serialized TesselwickClientInfo message";
    return false;
  }
  // Parsing and the transport, the steps that can fail, come before the recorder is made. A
  // failure thus leaves no recorder behind, and the host may call again.
  absl::StatusOr<std::unique_ptr<TransportInterface>> transport =
      CreateDrayfellTransport(log_source, parsed);
  if (!transport.ok()) {
    LOG(ERROR) << "Unable to create transport to initialize recorder: " << transport.status();
    return false;
  }
  own_recorder = new TesselwickRecorder;
  current_recorder = own_recorder;
  // Set before publishing, so that no thread fetches this recorder without its transport.
  current_recorder->SetTransport(*std::move(transport));
  PublishRecorder();
  LOG(INFO) << "Successfully initialized recorder using log source value: " << log_source;
  return true;
}

void InitializeDrayfellTransport(int log_source) {
  // Made before the recorder is fetched, because GetRecorder would create one and log an access
  // before initialization even when the log source is unknown.
  std::unique_ptr<TransportInterface> transport = CreateDrayfellTransport(log_source);
  if (transport == nullptr) {
    LOG(ERROR) << "Unable to initialize DrayfellTransport for log source value: " << log_source;
    return;
  }
  // GetRecorder has released the mutex by the time SetTransport runs. If it had to create the
  // recorder, this transport takes the place of any that came from the registry.
  GetRecorder()->SetTransport(std::move(transport));
}

bool OverwriteRecorder(Recorder* recorder) {
  const absl::MutexLock lock(&recorder_mutex);
  current_recorder = recorder;
  // The host's recorder is not known to be a TesselwickRecorder, and keeping the old pointer would
  // pair it with a different recorder.
  own_recorder = nullptr;
  // For a null recorder this publishes null, which sends the next FetchRecorder to the mutex to
  // make a new one; InitializeRecorder can then succeed again too.
  PublishRecorder();
  return true;
}

}  // namespace tesselwick::logging::delegate
