#include <windows.h>

#include <dxgi.h>

#include <cwchar>
#include <optional>
#include <string>

#include "crash_report/graphics_driver_info.h"
#include "crash_report/text_conversions.h"
#include "mini_ostrivel/base/logging.h"

namespace crash_reporter {
namespace {

// Releases a COM interface when it goes.
template <typename Interface>
class Released {
 public:
  Released() = default;
  Released(const Released&) = delete;
  Released& operator=(const Released&) = delete;
  ~Released() { reset(); }

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  Interface** receive() {
    reset();
    return &pointer_;
  }
  void reset() {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = nullptr;
  }

 private:
  Interface* pointer_ = nullptr;
};

AdapterDescription Describe(const DXGI_ADAPTER_DESC& desc) {
  return {
      .description =
          std::wstring(desc.Description, wcsnlen(desc.Description, std::size(desc.Description))),
      .vendor_id = desc.VendorId,
      .device_id = desc.DeviceId,
      .dedicated_video_memory = desc.DedicatedVideoMemory,
      .dedicated_system_memory = desc.DedicatedSystemMemory,
      .shared_system_memory = desc.SharedSystemMemory,
  };
}

std::optional<AdapterDescription> ReadDescription(IDXGIAdapter* adapter) {
  DXGI_ADAPTER_DESC desc = {};
  if (FAILED(adapter->GetDesc(&desc))) return std::nullopt;
  return Describe(desc);
}

// The description of `adapter` when it is the one that `text` names. One whose description cannot
// be read or converted is no candidate.
std::optional<AdapterDescription> Matching(IDXGIAdapter* adapter, std::string_view text) {
  std::optional<AdapterDescription> description = ReadDescription(adapter);
  if (!description) return std::nullopt;
  const std::optional<std::string> utf8 = WideToUtf8(description->description);
  if (!utf8 || !AdapterMatches(*utf8, text)) return std::nullopt;
  return description;
}

std::optional<uint64_t> DriverVersion(IDXGIAdapter* adapter) {
  LARGE_INTEGER version = {};
  if (FAILED(adapter->CheckInterfaceSupport(__uuidof(IDXGIDevice), &version))) return std::nullopt;
  return static_cast<uint64_t>(version.QuadPart);
}

using CreateFactoryFunction = HRESULT(WINAPI*)(REFIID, void**);

// DXGI is loaded for the probe only: a process that loads this library should not pay for the
// graphics stack, which may be slow to come up, unless it asks for the adapter.
class Dxgi {
 public:
  Dxgi() : module_(LoadLibraryExW(L"dxgi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
  Dxgi(const Dxgi&) = delete;
  Dxgi& operator=(const Dxgi&) = delete;
  ~Dxgi() {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  HRESULT CreateFactory(void** factory) const {
    if (module_ == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    const auto create = reinterpret_cast<CreateFactoryFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, "CreateDXGIFactory")));
    if (create == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    return create(__uuidof(IDXGIFactory), factory);
  }

 private:
  HMODULE module_;
};

}  // namespace

GpuAttributes GetGpuAttributes(std::string_view description) {
  GpuAttributes attributes;
  attributes["gpu_framewell_desc"] = std::string(description);

  // Declared first, so that the interfaces are released before the library goes.
  const Dxgi dxgi;
  Released<IDXGIFactory> factory;
  const HRESULT created = dxgi.CreateFactory(reinterpret_cast<void**>(factory.receive()));
  if (FAILED(created)) {
    MO_PLOG(ERROR, static_cast<unsigned long>(created)) << "Failed to create DXGI factory.";
    return attributes;
  }

  Released<IDXGIAdapter> adapter;
  for (UINT index = 0;; ++index) {
    if (FAILED(factory->EnumAdapters(index, adapter.receive()))) return attributes;
    if (std::optional<AdapterDescription> matched = Matching(adapter.get(), description)) {
      AddAdapterAttributes(*matched, DriverVersion(adapter.get()), &attributes);
      return attributes;
    }
  }
}

}  // namespace crash_reporter
