#include "kerfmark/util/net/module_version_win.h"

#include <windows.h>

#include <memory>

#include "mini_ostrivel/base/logging.h"

namespace kerfmark {

bool GetModuleVersionAndType(const base::FilePath& path, VS_FIXEDFILEINFO* info) {
  const DWORD size = GetFileVersionInfoSizeW(path.value().c_str(), nullptr);
  if (size == 0) {
    if (const DWORD error = logging::LastErrorCode(); error != ERROR_RESOURCE_TYPE_NOT_FOUND) {
      MO_PLOG(WARNING, error) << "GetFileVersionInfoSize: " << path;
    }
    return false;
  }
  auto data = std::make_unique<uint8_t[]>(size);
  if (!GetFileVersionInfoW(path.value().c_str(), 0, size, data.get())) {
    MO_PLOG(WARNING, logging::LastErrorCode()) << "GetFileVersionInfo: " << path;
    return false;
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  if (!VerQueryValueW(data.get(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) ||
      fixed == nullptr || fixed_size < sizeof(*fixed)) {
    MO_PLOG(WARNING, logging::LastErrorCode()) << "VerQueryValue";
    return false;
  }
  *info = *fixed;
  info->dwFileFlags &= info->dwFileFlagsMask;
  return true;
}

}  // namespace kerfmark
