// The functions that tallyhold.dll exports. Each turns its C arguments into one call of the
// recorder, which it fetches through GetRecorder and then calls without the recorder mutex.
//
// The process has at most one current recorder, behind that mutex. Only making a recorder, on the
// first fetch or in initialize_recorder, calls one while holding it. No recorder is ever destroyed,
// so a caller may go on using one that was replaced.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "absl/base/const_init.h"
#include "absl/base/thread_annotations.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "logging/delegate/package_details.h"
#include "logging/delegate/registry_util.h"
#include "logging/delegate/serialized_message.h"
#include "logging/delegate/upload_transport.h"
#include "logging/tesselwick_recorder.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/metrics_recorder_base.h"
#include "metricsrecorder/transport_interface.h"
#include "tallyhold.h"
#include "util/task/status_text.h"
#include "zorv/games/metricsrecorder/statistics.pb.h"
#include "zorv/games/tesselwick/logging/event_codes.pb.h"
#include "zorvlog/proto/clientanalytics.pb.h"
#include "zorvlog/proto/log_source_enum.pb.h"

namespace {

using ::tesselwick::logging::TesselwickRecorder;
using ::tesselwick::logging::delegate::CreateDrayfellTransport;
using ::tesselwick::logging::delegate::PackageVersion;
using ::tesselwick::logging::delegate::ParseSerialized;
using ::tesselwick::logging::delegate::Recorder;
using ::tesselwick::logging::delegate::SerializePackageDetails;
using ::wireless_kelvane_zorv_tesselwick::DiskInterfaceType;
using ::wireless_kelvane_zorv_tesselwick::GlobalState;
using ::wireless_kelvane_zorv_tesselwick::GraphicsApiType;
using ::wireless_kelvane_zorv_tesselwick::HypervisorInvariants;
using ::wireless_kelvane_zorv_tesselwick::RecordDetails;
using ::wireless_kelvane_zorv_tesselwick::SessionInvariants;
using ::wireless_kelvane_zorv_tesselwick::TesselwickRecordBatch;
using ::wireless_kelvane_zorv_zorvlog::TesselwickClientInfo;
using ::zorv::games::metricsrecorder::TransportInterface;
using RecorderBase =
    ::zorv::games::metricsrecorder::MetricsRecorderBase<TesselwickRecordBatch, RecordDetails>;

ABSL_CONST_INIT absl::Mutex recorder_mutex(absl::kConstInit);
Recorder* current_recorder ABSL_GUARDED_BY(recorder_mutex) = nullptr;
// The current recorder when the library made it, else null.
TesselwickRecorder* own_recorder ABSL_GUARDED_BY(recorder_mutex) = nullptr;

// The current recorder, and the same as the library's own type when the library made it; `own` is
// null for a recorder that the host installed.
struct CurrentRecorder {
  Recorder* recorder;
  TesselwickRecorder* own;
};

// A copy of the two above, for the recording calls to read without the mutex, which every thread
// that records would otherwise queue on. Set under the mutex once they are complete; an installed
// pair is never freed, since a caller may still hold it, and a new one is made only when the host
// installs a recorder.
std::atomic<const CurrentRecorder*> published_recorder{nullptr};

void PublishRecorder() ABSL_EXCLUSIVE_LOCKS_REQUIRED(recorder_mutex) {
  published_recorder.store(
      current_recorder == nullptr ? nullptr : new CurrentRecorder{current_recorder, own_recorder},
      std::memory_order_release);
}

// When there is no recorder yet, makes one whose transport follows the log source in the registry,
// and records that it was reached before initialization.
CurrentRecorder FetchRecorder() {
  if (const CurrentRecorder* current = published_recorder.load(std::memory_order_acquire)) {
    return *current;
  }
  const absl::MutexLock lock(&recorder_mutex);
  if (current_recorder == nullptr) {
    LOG(ERROR) << "Accessed recorder before initialization, using registry as fallback";
    own_recorder = new TesselwickRecorder;
    current_recorder =
        tesselwick::logging::delegate::CreateTransportFromRegistry(own_recorder, std::nullopt);
    current_recorder->AddInstantEvent(tesselwick::logging::RECORDER_ACCESS_BEFORE_INITIALIZATION);
    PublishRecorder();
  }
  return {current_recorder, own_recorder};
}

Recorder* GetRecorder() { return FetchRecorder().recorder; }

// A null string is the empty one.
std::string_view TextView(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text);
}

std::string Text(const char* text) { return std::string(TextView(text)); }

// Details that do not parse leave the event without details.
std::optional<RecordDetails> Details(const void* data, int size) {
  RecordDetails details;
  if (!ParseSerialized(data, size, details)) return std::nullopt;
  return details;
}

RecordDetails PackageName(const char* package_name) {
  return tesselwick::logging::delegate::PackageDetails(TextView(package_name), std::nullopt);
}

RecordDetails PackageDetails(const char* package_name, const char* version_string,
                             int version_code) {
  return tesselwick::logging::delegate::PackageDetails(
      TextView(package_name), PackageVersion{TextView(version_string), version_code});
}

// Counts into the histogram of the code and package. A key that the library's own recorder holds
// already is found by the serialized details alone, which are then never built.
void IncrementHistogramWithPackage(int64_t event_code, int64_t value, const char* package_name,
                                   std::optional<PackageVersion> version) {
  const CurrentRecorder current = FetchRecorder();
  const std::string_view name = TextView(package_name);
  char buffer[zorv::games::metricsrecorder::kLookupBytes];
  if (current.own != nullptr) {
    if (const auto bytes = SerializePackageDetails(name, version, buffer)) {
      current.own->IncrementHistogramMetricWithSerializedDetails(event_code, value, *bytes, [&] {
        return tesselwick::logging::delegate::PackageDetails(name, version);
      });
      return;
    }
  }
  current.recorder->IncrementHistogramMetric(
      event_code, value, tesselwick::logging::delegate::PackageDetails(name, version));
}

template <typename Enum>
Enum ValueNamed(const char* name, bool (*parse)(const std::string&, Enum*)) {
  Enum value{};
  return parse(Text(name), &value) ? value : Enum{};
}

// Copies the snapshot into `buffer` when it fits, and returns its size either way.
int64_t CopyOut(const google::protobuf::Message& snapshot, void* buffer, int64_t buffer_size,
                const char* copying, std::string (*null_buffer)(int64_t size)) {
  const auto size = static_cast<int64_t>(snapshot.ByteSizeLong());
  if (buffer == nullptr) {
    LOG(INFO) << null_buffer(size);
  } else if (buffer_size < size) {
    LOG(INFO) << "Insufficient buffer size of " << buffer_size << ", required buffer of size "
              << size;
  } else {
    LOG(INFO) << copying;
    snapshot.SerializeWithCachedSizesToArray(static_cast<uint8_t*>(buffer));
  }
  return size;
}

}  // namespace

extern "C" {

bool initialize_recorder(int log_source, const void* client_info, int size) {
  const absl::MutexLock lock(&recorder_mutex);
  if (current_recorder != nullptr) {
    LOG(ERROR) << "Recorder was already initialized";
    current_recorder->IncrementHighFrequencyEvent(tesselwick::logging::RECORDER_INITIALIZED_TWICE,
                                                  1);
    return false;
  }
  TesselwickClientInfo parsed;
  if (!ParseSerialized(client_info, size, parsed)) {
    LOG(ERROR) << "Unable to parse serialized TesselwickClientInfo message";
    return false;
  }
  absl::StatusOr<std::unique_ptr<TransportInterface>> transport =
      CreateDrayfellTransport(log_source, parsed);
  if (!transport.ok()) {
    LOG(ERROR) << "Unable to create transport to initialize recorder: "
               << util::StatusToString(transport.status());
    return false;
  }
  own_recorder = new TesselwickRecorder;
  current_recorder = own_recorder;
  current_recorder->SetTransport(*std::move(transport));
  PublishRecorder();
  LOG(INFO) << "Successfully initialized recorder using log source value: " << log_source;
  return true;
}

void initialize_drayfell_transport(void*, int log_source) {
  std::unique_ptr<TransportInterface> transport = CreateDrayfellTransport(log_source);
  if (transport == nullptr) {
    LOG(ERROR) << "Unable to initialize DrayfellTransport for log source value: " << log_source;
    return;
  }
  GetRecorder()->SetTransport(std::move(transport));
}

bool overwrite_recorder(tallyhold_recorder* recorder) {
  const absl::MutexLock lock(&recorder_mutex);
  current_recorder = reinterpret_cast<Recorder*>(recorder);
  own_recorder = nullptr;
  PublishRecorder();
  return true;
}

void shutdown_recorder() { GetRecorder()->Shutdown(); }

int tesselwick_recorder_log_source() {
  return wireless_kelvane_zorv_zorvlog::LogSourceEnum::TESSELWICK_RECORDER;
}

void start_new_session() { GetRecorder()->StartNewSession(nullptr, /*export_first=*/true); }

bool start_new_session_overwrite_invariants(const void* invariants, int size) {
  auto parsed = std::make_unique<SessionInvariants>();
  const bool ok = ParseSerialized(invariants, size, *parsed);
  if (!ok) {
    LOG(ERROR) << "Unable to parse serialized SessionInvariants message";
    parsed.reset();
  }
  GetRecorder()->StartNewSession(std::move(parsed), /*export_first=*/true);
  return ok;
}

int64_t get_session_invariants(void* buffer, int64_t buffer_size) {
  return CopyOut(*GetRecorder()->GetSessionInvariants(), buffer, buffer_size,
                 "Copying invariant buffer", [](int64_t size) {
                   return absl::StrCat("Buffer cannot be null, required buffer of size ", size);
                 });
}

bool merge_session_invariants(const void* invariants, int size) {
  SessionInvariants parsed;
  if (!ParseSerialized(invariants, size, parsed)) {
    LOG(ERROR) << "Unable to parse serialized SessionInvariants message";
    return false;
  }
  GetRecorder()->MergeSessionInvariants(parsed);
  return true;
}

int64_t get_global_state(void* buffer, int64_t buffer_size) {
  return CopyOut(*GetRecorder()->GetGlobalState(), buffer, buffer_size,
                 "Copying global state buffer", [](int64_t size) {
                   return absl::StrCat("Global state buffer has a size of ", size,
                                       ", but the buffer itself is null");
                 });
}

bool merge_global_state(const void* global_state, int size) {
  GlobalState parsed;
  if (!ParseSerialized(global_state, size, parsed)) {
    LOG(ERROR) << "Unable to parse serialized GlobalState message";
    return false;
  }
  GetRecorder()->MergeGlobalState(parsed);
  return true;
}

void set_os_invariants(const char* os_version, const char* os_build) {
  Recorder* recorder = GetRecorder();
  SessionInvariants invariants;
  invariants.mutable_os()->set_os_version(Text(os_version));
  invariants.mutable_os()->set_os_build(Text(os_build));
  recorder->MergeSessionInvariants(invariants);
}

void set_release_invariants(const char* app_version) {
  Recorder* recorder = GetRecorder();
  SessionInvariants invariants;
  invariants.mutable_release()->set_app_version(Text(app_version));
  recorder->MergeSessionInvariants(invariants);
}

void set_cpu_invariants(const char* cpu_manufacturer, const char* cpu_version, int num_cores,
                        int num_logical_processors, int thread_count) {
  Recorder* recorder = GetRecorder();
  SessionInvariants invariants;
  auto& cpu = *invariants.mutable_cpu();
  cpu.set_cpu_manufacturer(Text(cpu_manufacturer));
  cpu.set_cpu_version(Text(cpu_version));
  cpu.set_num_cores(num_cores);
  cpu.set_num_logical_processors(num_logical_processors);
  cpu.set_thread_count(thread_count);
  recorder->MergeSessionInvariants(invariants);
}

void set_gpu_invariants(const char* gpu_name, int64_t gpu_adapter_ram_bytes,
                        const char* gpu_driver_version) {
  Recorder* recorder = GetRecorder();
  SessionInvariants invariants;
  auto& gpu = *invariants.mutable_gpu();
  gpu.set_gpu_name(Text(gpu_name));
  gpu.set_gpu_adapter_ram_bytes(gpu_adapter_ram_bytes);
  gpu.set_gpu_driver_version(Text(gpu_driver_version));
  recorder->MergeSessionInvariants(invariants);
}

void set_disk_invariants(const char* interface_type, int64_t disk_size_bytes) {
  Recorder* recorder = GetRecorder();
  SessionInvariants invariants;
  auto& disk = *invariants.mutable_disk();
  disk.set_interface_type(
      Text(interface_type) == "1394"
          ? wireless_kelvane_zorv_tesselwick::TYPE_1394
          : ValueNamed<DiskInterfaceType>(
                interface_type, wireless_kelvane_zorv_tesselwick::DiskInterfaceType_Parse));
  disk.set_disk_size_bytes(disk_size_bytes);
  recorder->MergeSessionInvariants(invariants);
}

void set_memory_invariants(int64_t memory_size_bytes, int clock_speed, const char* part_num) {
  Recorder* recorder = GetRecorder();
  SessionInvariants invariants;
  auto& memory = *invariants.mutable_memory();
  memory.set_memory_size_bytes(memory_size_bytes);
  memory.set_clock_speed(clock_speed);
  memory.set_part_num(Text(part_num));
  recorder->MergeSessionInvariants(invariants);
}

void set_locale_invariants(const char* country_code, const char* language_code) {
  Recorder* recorder = GetRecorder();
  SessionInvariants invariants;
  invariants.mutable_locale()->set_country_code(Text(country_code));
  invariants.mutable_locale()->set_language_code(Text(language_code));
  recorder->MergeSessionInvariants(invariants);
}

void set_hypervisor_invariants(const char* hypervisor_type, const char* version) {
  Recorder* recorder = GetRecorder();
  SessionInvariants invariants;
  auto& hypervisor = *invariants.mutable_hypervisor();
  hypervisor.set_hypervisor_type(ValueNamed<HypervisorInvariants::HypervisorType>(
      hypervisor_type, HypervisorInvariants::HypervisorType_Parse));
  hypervisor.set_version(Text(version));
  recorder->MergeSessionInvariants(invariants);
}

void set_graphics_invariants(const char* backend_api_type) {
  Recorder* recorder = GetRecorder();
  SessionInvariants invariants;
  invariants.mutable_graphics()->set_backend_api_type(ValueNamed<GraphicsApiType>(
      backend_api_type, wireless_kelvane_zorv_tesselwick::GraphicsApiType_Parse));
  recorder->MergeSessionInvariants(invariants);
}

void set_motherboard_invariants(const char* manufacturer, const char* product) {
  Recorder* recorder = GetRecorder();
  SessionInvariants invariants;
  invariants.mutable_motherboard()->set_manufacturer(Text(manufacturer));
  invariants.mutable_motherboard()->set_product(Text(product));
  recorder->MergeSessionInvariants(invariants);
}

void set_experiment_token(const void* token, int size) {
  if (size < 0 || (token == nullptr && size > 0)) return;
  const std::string_view bytes =
      size == 0 ? std::string_view() : std::string_view(static_cast<const char*>(token), size);
  GetRecorder()->SetExperimentToken(bytes);
}

void clear_experiment_token() {
  if (auto* recorder = dynamic_cast<RecorderBase*>(GetRecorder())) recorder->ClearExperimentToken();
}

void set_brenmoss_cookie(const char* cookie) { GetRecorder()->SetBrenmossCookie(Text(cookie)); }

void set_oauth_token(const char* token) {
  if (auto* recorder = dynamic_cast<RecorderBase*>(GetRecorder())) {
    tesselwick::logging::delegate::PassOAuthToken(*recorder->CurrentTransport(), Text(token));
  }
}

void add_instant_event(int64_t event_code) { GetRecorder()->AddInstantEvent(event_code); }

void add_instant_event_with_descriptor(int64_t event_code, int64_t descriptor) {
  GetRecorder()->AddInstantEventWithDescriptor(event_code, descriptor);
}

void add_instant_event_with_metric(int64_t event_code, int64_t metric_value) {
  GetRecorder()->AddInstantEventWithMetric(event_code, metric_value);
}

void add_instant_event_with_serialized_details(int64_t event_code, const void* details, int size) {
  std::optional<RecordDetails> parsed = Details(details, size);
  GetRecorder()->AddInstantEvent(event_code, std::move(parsed));
}

void add_instant_event_with_descriptor_and_serialized_details(int64_t event_code,
                                                              int64_t descriptor,
                                                              const void* details, int size) {
  std::optional<RecordDetails> parsed = Details(details, size);
  GetRecorder()->AddInstantEventWithDescriptor(event_code, descriptor, std::move(parsed));
}

void add_instant_event_with_metric_and_serialized_details(int64_t event_code, int64_t metric_value,
                                                          const void* details, int size) {
  std::optional<RecordDetails> parsed = Details(details, size);
  GetRecorder()->AddInstantEventWithMetric(event_code, metric_value, std::move(parsed));
}

void add_instant_event_with_package_name(int64_t event_code, const char* package_name) {
  Recorder* recorder = GetRecorder();
  recorder->AddInstantEvent(event_code, PackageName(package_name));
}

void add_instant_event_with_package_details(int64_t event_code, const char* package_name,
                                            const char* version_string, int version_code) {
  Recorder* recorder = GetRecorder();
  recorder->AddInstantEvent(event_code, PackageDetails(package_name, version_string, version_code));
}

void add_instant_event_with_descriptor_and_package_name(int64_t event_code, int64_t descriptor,
                                                        const char* package_name) {
  Recorder* recorder = GetRecorder();
  recorder->AddInstantEventWithDescriptor(event_code, descriptor, PackageName(package_name));
}

void add_instant_event_with_descriptor_and_package_details(int64_t event_code, int64_t descriptor,
                                                           const char* package_name,
                                                           const char* version_string,
                                                           int version_code) {
  Recorder* recorder = GetRecorder();
  recorder->AddInstantEventWithDescriptor(
      event_code, descriptor, PackageDetails(package_name, version_string, version_code));
}

void add_instant_event_with_metric_and_package_name(int64_t event_code, int64_t metric_value,
                                                    const char* package_name) {
  Recorder* recorder = GetRecorder();
  recorder->AddInstantEventWithMetric(event_code, metric_value, PackageName(package_name));
}

void add_instant_event_with_metric_and_package_details(int64_t event_code, int64_t metric_value,
                                                       const char* package_name,
                                                       const char* version_string,
                                                       int version_code) {
  Recorder* recorder = GetRecorder();
  recorder->AddInstantEventWithMetric(event_code, metric_value,
                                      PackageDetails(package_name, version_string, version_code));
}

void increment_high_frequency_event(int64_t event_code) {
  GetRecorder()->IncrementHighFrequencyEvent(event_code, 1);
}

void increment_high_frequency_event_step(int64_t event_code, uint64_t step) {
  GetRecorder()->IncrementHighFrequencyEvent(event_code, step);
}

void increment_high_frequency_descriptor_event(int64_t event_code, int64_t descriptor) {
  GetRecorder()->IncrementHighFrequencyDescriptorEvent(event_code, descriptor, std::nullopt, 1);
}

void increment_high_frequency_descriptor_event_step(int64_t event_code, int64_t descriptor,
                                                    uint64_t step) {
  GetRecorder()->IncrementHighFrequencyDescriptorEvent(event_code, descriptor, std::nullopt, step);
}

void increment_histogram_metric(int64_t event_code, int64_t value) {
  GetRecorder()->IncrementHistogramMetric(event_code, value);
}

void increment_histogram_metric_with_serialized_details(int64_t event_code, int64_t value,
                                                        const void* details, int size) {
  std::optional<RecordDetails> parsed = Details(details, size);
  GetRecorder()->IncrementHistogramMetric(event_code, value, std::move(parsed));
}

void increment_histogram_metric_with_package_name(int64_t event_code, int64_t value,
                                                  const char* package_name) {
  IncrementHistogramWithPackage(event_code, value, package_name, std::nullopt);
}

void increment_histogram_metric_with_package_details(int64_t event_code, int64_t value,
                                                     const char* package_name,
                                                     const char* version_string, int version_code) {
  IncrementHistogramWithPackage(event_code, value, package_name,
                                PackageVersion{TextView(version_string), version_code});
}

void increment_summarized_metric(int64_t event_code, int64_t value) {
  GetRecorder()->IncrementSummarizedMetric(event_code, value);
}

void increment_summarized_metric_with_serialized_details(int64_t event_code, int64_t value,
                                                         const void* details, int size) {
  std::optional<RecordDetails> parsed = Details(details, size);
  GetRecorder()->IncrementSummarizedMetric(event_code, value, std::move(parsed));
}

bool merge_summarized_metric(int64_t event_code, const void* details, int size) {
  RecordDetails parsed;
  if (!ParseSerialized(details, size, parsed)) {
    LOG(ERROR) << "Unable to parse serialized RecordDetails message";
    return false;
  }
  Recorder* recorder = GetRecorder();
  std::optional<zorv::games::metricsrecorder::StatisticsProto> statistics =
      tesselwick::logging::TakeStatisticsForMerge(parsed);
  if (!statistics.has_value()) return false;
  return recorder->MergeSummarizedMetric(event_code, *std::move(statistics), std::move(parsed))
      .ok();
}

uint64_t start_duration_event(int64_t event_code) {
  return GetRecorder()->StartDurationEvent(event_code);
}

bool end_duration_event(uint64_t id) { return GetRecorder()->EndDurationEvent(id); }

bool cancel_duration_event(uint64_t id) { return GetRecorder()->CancelDurationEvent(id); }

void add_duration_event(int64_t event_code, int64_t duration_ms) {
  GetRecorder()->AddDurationEvent(event_code, absl::Milliseconds(duration_ms));
}

void get_last_batch_debug_string(char* buffer, int buffer_size) {
  std::string text;
  if (auto* recorder = dynamic_cast<TesselwickRecorder*>(GetRecorder())) {
    text = recorder->LastBatchDebugString();
  }
  if (buffer == nullptr || buffer_size <= 0) return;
  const size_t copied = std::min(text.size(), static_cast<size_t>(buffer_size) - 1);
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
}

}  // extern "C"
