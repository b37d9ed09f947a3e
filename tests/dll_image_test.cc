#include <string>
#include <string_view>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "support/child_process.h"
#include "support/file_contents.h"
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

// The crash handler finds this process's information record by the name of its section, which
// holds the 56-byte record and nothing else.
TEST(DllImageTest, FaultwardenHasTheInformationRecordSection) {
  const LoadedDll faultwarden(BuiltFile("faultwarden.dll"));
  EXPECT_THAT(faultwarden.SectionNames(), Contains("KRFMinfo"));
  EXPECT_EQ(faultwarden.SectionSize("KRFMinfo"), 56u);
}

// Each DLL runs destructors of its own per-thread values at thread exit, through a TLS callback
// beside those of the C runtime, which both DLLs link alike.
TEST(DllImageTest, EachDllRegistersOneThreadExitCallbackOfItsOwn) {
  const size_t tallyhold = LoadedDll(BuiltFile("tallyhold.dll")).TlsCallbackCount();
  const size_t faultwarden = LoadedDll(BuiltFile("faultwarden.dll")).TlsCallbackCount();
  EXPECT_GT(faultwarden, 1u) << "the runtime's and ours";
  EXPECT_EQ(faultwarden, tallyhold);
}

// The same commit builds the same bytes on another machine only if no DLL names a folder of this
// one: not the source tree, nor the dependencies and objects kept outside it. Stripping only takes
// away, so what holds for the DLLs as built holds for the stripped ones.
TEST(DllImageTest, NamesNoFolderOfTheBuildMachine) {
  for (const char* name : {"tallyhold.dll", "faultwarden.dll"}) {
    const std::string image = test_support::ReadFile(BuiltFile(name));
    ASSERT_FALSE(image.empty()) << name;
    for (std::string_view folder : {BUILD_SOURCE_FOLDER, BUILD_CACHE_FOLDER}) {
      EXPECT_FALSE(absl::StrContains(image, folder)) << name << " names " << folder;
    }
  }
}

}  // namespace
