#include <string>

#include "absl/strings/ascii.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "support/child_process.h"
#include "support/loaded_dll.h"

namespace {

using ::test_support::BuiltFile;
using ::test_support::LoadedDll;
using ::testing::AnyOfArray;
using ::testing::Contains;

TEST(DllImageTest, ImportsOnlyWhatWindowsShips) {
  const std::string kSystemDlls[] = {
      "advapi32.dll", "bcrypt.dll",  "dbghelp.dll", "dxgi.dll",    "kernel32.dll", "msvcrt.dll",
      "ole32.dll",    "shell32.dll", "version.dll", "winhttp.dll", "wininet.dll",
  };
  for (const char* name : {"tallyhold.dll", "faultwarden.dll"}) {
    for (const std::string& imported : LoadedDll(BuiltFile(name)).ImportedDlls()) {
      EXPECT_THAT(absl::AsciiStrToLower(imported), AnyOfArray(kSystemDlls)) << name;
    }
  }
}

// The crash handler finds this process's information record by the name of its section.
TEST(DllImageTest, FaultwardenHasTheInformationRecordSection) {
  EXPECT_THAT(LoadedDll(BuiltFile("faultwarden.dll")).SectionNames(), Contains("KRFMinfo"));
}

}  // namespace
