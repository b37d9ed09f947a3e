#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "absl/status/statusor.h"

namespace tesselwick::logging::delegate {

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

}  // namespace tesselwick::logging::delegate
