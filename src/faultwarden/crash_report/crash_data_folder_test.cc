#include "crash_report/crash_data_folder.h"

#include <windows.h>

#include <shlobj.h>

#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mini_ostrivel/base/log_capture.h"
#include "support/replaced_import.h"

// This executable's import slots, through which the folder code linked into it reaches the system.
extern "C" decltype(&SHGetKnownFolderPath) known_folder_import asm("__imp_SHGetKnownFolderPath");
extern "C" decltype(&GetTempPathW) temp_path_import asm("__imp_GetTempPathW");
extern "C" decltype(&SHCreateDirectoryExW) create_directory_import asm(
    "__imp_SHCreateDirectoryExW");

namespace crash_reporter {
namespace {

using ::testing::HasSubstr;

HRESULT WINAPI NoKnownFolder(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR* path) {
  *path = nullptr;
  return E_FAIL;
}

DWORD WINAPI NoTempPath(DWORD, LPWSTR) {
  SetLastError(ERROR_ENVVAR_NOT_FOUND);
  return 0;
}

DWORD WINAPI TempPath(DWORD capacity, LPWSTR path) {
  constexpr wchar_t kTemp[] = L"T:\\temp\\";
  if (capacity < std::size(kTemp)) return std::size(kTemp);
  wcscpy(path, kTemp);
  return std::size(kTemp) - 1;
}

// Folders that the code asked to create; none is made.
std::vector<std::wstring> g_created;

int WINAPI RecordFolder(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES*) {
  g_created.emplace_back(path);
  return ERROR_SUCCESS;
}

TEST(CrashDataFolderTest, FallsBackToTheTempFolderButNeverToTheDrivesRoot) {
  const struct {
    decltype(&GetTempPathW) temp_path;
    std::vector<std::wstring> created;
  } kCases[] = {
      {&TempPath, {L"T:\\temp\\\\Velmor\\p"}},
      {&NoTempPath, {}},
  };
  for (const auto& [temp_path, created] : kCases) {
    g_created.clear();
    logging::LogCapture log;
    std::wstring folder;
    {
      const test_support::ReplacedImport no_known_folder(known_folder_import, &NoKnownFolder);
      const test_support::ReplacedImport temp(temp_path_import, temp_path);
      const test_support::ReplacedImport record(create_directory_import, &RecordFolder);
      folder = LocalAppDataPath(L"p");
    }
    EXPECT_EQ(g_created, created);
    EXPECT_EQ(folder, created.empty() ? L"" : created.front());
    const std::string logged = log.Take();
    EXPECT_THAT(logged, HasSubstr("] LocalAppDataPath: can't get %LocalAppData% " +
                                  std::to_string(E_FAIL) + ", falling back to temp dir\n"));
    if (created.empty()) {
      EXPECT_THAT(logged, HasSubstr("] LocalAppDataPath: can't get the temp dir either\n"));
    }
  }
}

}  // namespace
}  // namespace crash_reporter
