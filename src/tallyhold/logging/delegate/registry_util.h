#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "absl/status/statusor.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/metrics_recorder.h"

namespace tesselwick::logging::delegate {

// The recorder that the exports reach.
using Recorder =
    zorv::games::metricsrecorder::MetricsRecorder<wireless_kelvane_zorv_tesselwick::RecordDetails>;

// One value of the registry.
struct RegistryValueRequest {
  HKEY root;
  std::wstring key_path;
  std::wstring value_name;
};

// Reads the registry, always through its 64-bit view. Thread-safe.
class RegistryUtil {
 public:
  // The one instance that reads the real registry. It is never destroyed.
  static RegistryUtil& Get();

  virtual ~RegistryUtil() = default;

  // NotFound when the key does not open, InvalidArgument when the value cannot be read, and
  // FailedPrecondition when it is not a REG_DWORD; each message ends with the system's number.
  virtual absl::StatusOr<uint32_t> ReadDword(const RegistryValueRequest& request) = 0;
};

// Gives `recorder` an upload transport for the log source that `registry` holds for the product,
// else for `fallback` when given, and logs which. A recorder that gets none keeps the transport it
// has. Returns `recorder`.
Recorder* CreateTransportFromRegistry(Recorder* recorder, std::optional<int> fallback,
                                      RegistryUtil& registry = RegistryUtil::Get());

}  // namespace tesselwick::logging::delegate
