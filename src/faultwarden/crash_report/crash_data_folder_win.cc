#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "crash_report/crash_data_folder.h"
#include "crash_report/text_conversions.h"
#include "mini_ostrivel/base/logging.h"

namespace crash_reporter {
namespace {

constexpr wchar_t kVendorFolder[] = L"\\Velmor\\";
constexpr DWORD kTempPathCapacity = MAX_PATH + 1;

std::wstring BaseFolder() {
  wchar_t* known = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known);
  std::wstring base;
  if (SUCCEEDED(result)) {
    base = known;
  } else {
    MO_LOG(ERROR) << "LocalAppDataPath: can't get %LocalAppData% " << static_cast<long>(result)
                  << ", falling back to temp dir";
    wchar_t temp[kTempPathCapacity];
    const DWORD length = GetTempPathW(kTempPathCapacity, temp);
    if (length != 0 && length < kTempPathCapacity) {
      base.assign(temp, length);
    } else {
      MO_LOG(ERROR) << "LocalAppDataPath: can't get the temp dir either";
    }
  }
  CoTaskMemFree(known);
  return base;
}

}  // namespace

std::wstring LocalAppDataPath(std::wstring_view product) {
  std::wstring path = BaseFolder();
  // Without a base the folder would lie at the root of the current drive, which may be a share
  // where others can reach the crash data.
  if (path.empty()) return path;
  path += kVendorFolder;
  path += product;
  return CreateDirectoryW(path) ? path : std::wstring();
}

bool CreateDirectoryW(std::wstring_view path) {
  const std::wstring text(path);
  const int result = SHCreateDirectoryExW(nullptr, text.c_str(), nullptr);
  if (result == ERROR_SUCCESS || result == ERROR_FILE_EXISTS || result == ERROR_ALREADY_EXISTS) {
    return true;
  }
  MO_LOG(ERROR) << "Error creating directory " << WideViewToUtf8OrFailed(path) << ": " << result;
  return false;
}

}  // namespace crash_reporter
