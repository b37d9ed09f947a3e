#pragma once

#include <memory>
#include <optional>

#include "absl/status/statusor.h"
#include "logging/tesselwick_recorder.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/metrics_recorder.h"
#include "metricsrecorder/transport_interface.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace tesselwick::logging::delegate {

using Recorder =
    zorv::games::metricsrecorder::MetricsRecorder<wireless_kelvane_zorv_tesselwick::RecordDetails>;

// The process has at most one current recorder, behind one mutex. Callers fetch the recorder under
// it and call the recorder without it; only making a recorder, on the first fetch or in
// `InitializeRecorder`, calls one while holding it. No recorder is ever destroyed, so a caller may
// go on using one that was replaced.

// The current recorder, and the same as the library's own type when the library made it; `own` is
// null for a recorder that the host installed.
struct CurrentRecorder {
  Recorder* recorder;
  TesselwickRecorder* own;
};
CurrentRecorder FetchRecorder();

// The current recorder. When there is none, creates one whose transport follows the log source in
// the registry, and records that it was reached before initialization.
Recorder* GetRecorder();

// Creates the recorder with an upload transport for `log_source` and the serialized client
// information. Returns false, leaving everything as it was, when a recorder exists (which then
// counts the attempt), when the information does not parse, or when no transport can be made.
bool InitializeRecorder(int log_source, const void* client_info, int size);

// Gives the current recorder, created as GetRecorder does if needed, an upload transport without
// client information. Does nothing, and creates no recorder, for an unknown log source.
void InitializeDrayfellTransport(int log_source);

// Makes `recorder` the current one. The previous one keeps running, unreachable. A null recorder
// makes the next call create one.
bool OverwriteRecorder(Recorder* recorder);

// An upload transport for one of the recorder's three log sources; InvalidArgument, or none,
// for any other.
absl::StatusOr<std::unique_ptr<zorv::games::metricsrecorder::TransportInterface>>
CreateDrayfellTransport(int log_source,
                        const wireless_kelvane_zorv_zorvlog::TesselwickClientInfo& client_info);
std::unique_ptr<zorv::games::metricsrecorder::TransportInterface> CreateDrayfellTransport(
    int log_source);

// Gives `recorder` a transport for the log source in the registry, else for `fallback` when given.
// A recorder that gets none keeps the transport it has.
Recorder* CreateTransportFromRegistry(Recorder* recorder, std::optional<int> fallback);

}  // namespace tesselwick::logging::delegate
