#include "logging/delegate/registry_util.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "logging/delegate/upload_transport.h"
#include "metricsrecorder/transport_interface.h"
#include "util/task/status_text.h"

namespace tesselwick::logging::delegate {
namespace {

using ::zorv::games::metricsrecorder::TransportInterface;

class RegistryUtilImpl final : public RegistryUtil {
 public:
  absl::StatusOr<uint32_t> ReadDword(const RegistryValueRequest& request) override {
    HKEY key;
    const LONG opened =
        RegOpenKeyExW(request.root, request.key_path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key);
    if (opened != ERROR_SUCCESS) {
      return absl::NotFoundError(absl::StrCat("Could not open registry key: ", opened));
    }
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LONG queried = RegQueryValueExW(key, request.value_name.c_str(), nullptr, &type,
                                          reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A longer value of another type does not fit, but its type is still the better answer.
    if (queried == ERROR_MORE_DATA && type != REG_DWORD) {
      return absl::FailedPreconditionError(
          absl::StrCat("Registry value type was not DWORD: ", type));
    }
    if (queried != ERROR_SUCCESS) {
      return absl::InvalidArgumentError(absl::StrCat("Error querying registry value: ", queried));
    }
    if (type != REG_DWORD) {
      return absl::FailedPreconditionError(
          absl::StrCat("Registry value type was not DWORD: ", type));
    }
    return value;
  }
};

}  // namespace

RegistryUtil& RegistryUtil::Get() {
  static RegistryUtilImpl* const kInstance = new RegistryUtilImpl;
  return *kInstance;
}

Recorder* CreateTransportFromRegistry(Recorder* recorder, std::optional<int> fallback,
                                      RegistryUtil& registry) {
  LOG(INFO) << "Creating DrayfellTransport from registry";
  const absl::StatusOr<uint32_t> value =
      registry.ReadDword({HKEY_LOCAL_MACHINE, L"SOFTWARE\\Velmor\\Zorv Games", L"LogSource"});
  bool made = false;
  if (!value.ok()) {
    LOG(ERROR) << "Unable to read log source value from registry: "
               << util::StatusToString(value.status());
  } else {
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

}  // namespace tesselwick::logging::delegate
