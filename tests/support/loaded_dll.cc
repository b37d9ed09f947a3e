#include "support/loaded_dll.h"

#include <windows.h>

#include <cstring>
#include <span>

#include "absl/log/check.h"

namespace test_support {
namespace {

// What lies at an address that is relative to the start of an image.
template <typename T>
const T* At(const void* image, size_t offset) {
  return reinterpret_cast<const T*>(static_cast<const char*>(image) + offset);
}

const IMAGE_NT_HEADERS* Headers(const void* image) {
  return At<IMAGE_NT_HEADERS>(image, At<IMAGE_DOS_HEADER>(image, 0)->e_lfanew);
}

template <typename T>
const T* Directory(const void* image, int index) {
  const DWORD offset = Headers(image)->OptionalHeader.DataDirectory[index].VirtualAddress;
  CHECK_NE(offset, 0u) << "the image has no directory " << index;
  return At<T>(image, offset);
}

}  // namespace

LoadedDll::LoadedDll(const std::filesystem::path& path) : module_(LoadLibraryW(path.c_str())) {
  CHECK(module_ != nullptr) << path << ": error " << GetLastError();
}

std::vector<std::string> LoadedDll::ExportNames() const {
  const auto* exports = Directory<IMAGE_EXPORT_DIRECTORY>(module_, IMAGE_DIRECTORY_ENTRY_EXPORT);
  std::vector<std::string> names;
  for (DWORD name :
       std::span(At<DWORD>(module_, exports->AddressOfNames), exports->NumberOfNames)) {
    names.emplace_back(At<char>(module_, name));
  }
  return names;
}

std::vector<std::string> LoadedDll::ImportedDlls() const {
  std::vector<std::string> names;
  for (const auto* dll = Directory<IMAGE_IMPORT_DESCRIPTOR>(module_, IMAGE_DIRECTORY_ENTRY_IMPORT);
       dll->Name != 0; ++dll) {
    names.emplace_back(At<char>(module_, dll->Name));
  }
  return names;
}

std::vector<std::string> LoadedDll::SectionNames() const {
  const IMAGE_NT_HEADERS* headers = Headers(module_);
  std::vector<std::string> names;
  for (const IMAGE_SECTION_HEADER& section :
       std::span(IMAGE_FIRST_SECTION(headers), headers->FileHeader.NumberOfSections)) {
    const char* name = reinterpret_cast<const char*>(section.Name);
    names.emplace_back(name, strnlen(name, IMAGE_SIZEOF_SHORT_NAME));
  }
  return names;
}

uint32_t LoadedDll::SectionSize(std::string_view name) const {
  const IMAGE_NT_HEADERS* headers = Headers(module_);
  for (const IMAGE_SECTION_HEADER& section :
       std::span(IMAGE_FIRST_SECTION(headers), headers->FileHeader.NumberOfSections)) {
    const char* section_name = reinterpret_cast<const char*>(section.Name);
    if (std::string_view(section_name, strnlen(section_name, IMAGE_SIZEOF_SHORT_NAME)) == name) {
      return section.Misc.VirtualSize;
    }
  }
  return 0;
}

size_t LoadedDll::TlsCallbackCount() const {
  const auto* tls = Directory<IMAGE_TLS_DIRECTORY>(module_, IMAGE_DIRECTORY_ENTRY_TLS);
  size_t count = 0;
  // The loader has relocated the directory's addresses, so this one points into the image.
  for (const auto* callback = reinterpret_cast<const PIMAGE_TLS_CALLBACK*>(tls->AddressOfCallBacks);
       *callback != nullptr; ++callback) {
    ++count;
  }
  return count;
}

void* LoadedDll::ExportAddress(const char* name) const {
  FARPROC address = GetProcAddress(static_cast<HMODULE>(module_), name);
  CHECK(address != nullptr) << name << " is not exported";
  return reinterpret_cast<void*>(address);
}

}  // namespace test_support
