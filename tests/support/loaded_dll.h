#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A DLL in this process, and what its image says of itself. It stays loaded, unless a test frees
// `handle()` itself.
//
// A DLL that does not load, or an export that is missing, ends the test program.
class LoadedDll {
 public:
  explicit LoadedDll(const std::filesystem::path& path);

  // For example: dll.Export<decltype(shutdown_recorder)>("shutdown_recorder")().
  template <typename Function>
  Function* Export(const char* name) const {
    return reinterpret_cast<Function*>(ExportAddress(name));
  }

  std::vector<std::string> ExportNames() const;
  std::vector<std::string> ImportedDlls() const;
  std::vector<std::string> SectionNames() const;
  // The bytes that the section holds in memory, or 0 when there is no such section.
  uint32_t SectionSize(std::string_view name) const;
  // How many callbacks the loader calls at the start and end of every thread.
  size_t TlsCallbackCount() const;

  void* handle() const { return module_; }

 private:
  void* ExportAddress(const char* name) const;

  void* module_;
};

}  // namespace test_support
