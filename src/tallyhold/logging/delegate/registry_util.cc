#include "logging/delegate/registry_util.h"

#include <windows.h>

#include <cstdint>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"

namespace tesselwick::logging::delegate {
namespace {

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

}  // namespace tesselwick::logging::delegate
