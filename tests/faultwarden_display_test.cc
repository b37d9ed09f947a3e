// faultwarden.dll describing a real graphics adapter: run on a display, where the system lists
// at least one. The expected values are read from the system here, independently of the DLL.

#include <windows.h>

#include <dxgi.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <filesystem>
#include <map>
#include <string>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "faultwarden.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "support/child_process.h"
#include "support/loaded_dll.h"

namespace {

using ::test_support::BuiltFile;
using ::test_support::LoadedDll;

// What the system says of one adapter, kept for comparison with the DLL's annotations.
struct Adapter {
  std::string description;  // UTF-8.
  DXGI_ADAPTER_DESC desc;
  LARGE_INTEGER driver_version;
};

// The first adapter that the system lists. A failure here is fatal to the test: without an adapter
// there is nothing to compare with.
void ReadFirstAdapter(Adapter* first) {
  IDXGIFactory* factory = nullptr;
  ASSERT_EQ(CreateDXGIFactory(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory)), S_OK);
  IDXGIAdapter* adapter = nullptr;
  ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK) << "no adapter on this display";
  EXPECT_EQ(adapter->GetDesc(&first->desc), S_OK);
  EXPECT_EQ(adapter->CheckInterfaceSupport(__uuidof(IDXGIDevice), &first->driver_version), S_OK);
  char utf8[512];
  // A length of -1 converts up to and including the terminating null, which the returned length
  // counts; hence length - 1 below. The description has at most 128 UTF-16 units of up to 3 bytes
  // each, 384 in all, so the buffer suffices.
  const int length = WideCharToMultiByte(CP_UTF8, 0, first->desc.Description, -1, utf8,
                                         sizeof(utf8), nullptr, nullptr);
  ASSERT_GT(length, 0) << "error " << GetLastError();
  first->description.assign(utf8, length - 1);
  adapter->Release();
  factory->Release();
}

// Registers the crash handler from a freshly loaded DLL before each test, and removes the
// product's folder afterwards.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dll_.Export<decltype(register_crash_handler_with_version)>(
        "register_crash_handler_with_version")(product_.c_str(), "1"));
  }

  ~DisplayTest() override {
    wchar_t* local = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local) != S_OK) return;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(local) / "Velmor" / product_, ignored);
    CoTaskMemFree(local);
  }

  // Sets the text, then returns only the annotations whose keys start with "gpu_", as the DLL
  // publishes others too.
  std::map<std::string, std::string> Describe(const std::string& text) {
    dll_.Export<decltype(set_gpu_description)>("set_gpu_description")(text.c_str());
    char** keys = nullptr;
    char** values = nullptr;
    const uint32_t count =
        dll_.Export<decltype(get_annotations)>("get_annotations")(&keys, &values);
    std::map<std::string, std::string> gpu;
    for (uint32_t i = 0; i < count; ++i) {
      if (std::string(keys[i]).starts_with("gpu_")) gpu[keys[i]] = values[i];
      // The caller owns each string as well as the two arrays. The map has copied the strings by
      // now.
      CoTaskMemFree(keys[i]);
      CoTaskMemFree(values[i]);
    }
    CoTaskMemFree(keys);
    CoTaskMemFree(values);
    return gpu;
  }

  const LoadedDll dll_{BuiltFile("faultwarden.dll")};
  // The process id keeps the folders of simultaneous runs apart.
  const std::string product_ = absl::StrCat("Display test ", GetCurrentProcessId());
};

TEST_F(DisplayTest, DescribesTheAdapterThatTheTextNames) {
  Adapter adapter = {};
  // A fatal failure in the helper returns only from the helper; this macro ends the test as well.
  ASSERT_NO_FATAL_FAILURE(ReadFirstAdapter(&adapter));
  // The version packs four 16-bit parts, highest first: 0x001F000F000D1234 reads 31.15.13.4660.
  // Unsigned, so that the shifts bring in zeros.
  const auto version = static_cast<uint64_t>(adapter.driver_version.QuadPart);
  const std::string text = absl::StrCat("Renderer: ", adapter.description, " (Direct3D 11)");
  // Whole maps are compared, so an unexpected "gpu_" key fails the test too.
  EXPECT_EQ(
      Describe(text),
      (std::map<std::string, std::string>{
          {"gpu_framewell_desc", text},
          {"gpu_desc", adapter.description},
          {"gpu_vendor_id", absl::StrCat(adapter.desc.VendorId)},
          {"gpu_device_id", absl::StrCat(adapter.desc.DeviceId)},
          {"gpu_vram", absl::StrCat(adapter.desc.DedicatedVideoMemory)},
          {"gpu_sys_ram_dedicated", absl::StrCat(adapter.desc.DedicatedSystemMemory)},
          {"gpu_sys_ram_shared", absl::StrCat(adapter.desc.SharedSystemMemory)},
          {"gpu_driver_version", absl::StrCat(version >> 48, ".", (version >> 32) & 0xFFFF, ".",
                                              (version >> 16) & 0xFFFF, ".", version & 0xFFFF)},
      }));
}

TEST_F(DisplayTest, NamesNoAdapterForATextInOtherCase) {
  Adapter adapter = {};
  ASSERT_NO_FATAL_FAILURE(ReadFirstAdapter(&adapter));
  std::string text = adapter.description;
  for (char& c : text) {
    // Upper and lower case of an ASCII letter differ in this one bit: 'A' is 0x41, 'a' is 0x61.
    // Bytes of other UTF-8 characters stay as they are.
    if (absl::ascii_isalpha(static_cast<unsigned char>(c))) c ^= 0x20;  // Swaps the case.
  }
  // Only the text itself is published, which shows that the match is case-sensitive.
  EXPECT_EQ(Describe(text), (std::map<std::string, std::string>{{"gpu_framewell_desc", text}}));
}

}  // namespace
