#include "support/process_resources.h"

#include <windows.h>

#include <tlhelp32.h>

#include <vector>

#include "absl/log/check.h"

namespace test_support {
namespace {

// Handle values are multiples of 4, handed out lowest first; the tests' processes hold a few
// hundred, far below the highest value asked after.
constexpr ULONG_PTR kHandleStep = 4;
constexpr ULONG_PTR kHighestHandleValue = 1 << 16;

int FreeTlsIndexes() {
  std::vector<DWORD> taken;
  for (DWORD index = TlsAlloc(); index != TLS_OUT_OF_INDEXES; index = TlsAlloc()) {
    taken.push_back(index);
  }
  for (DWORD index : taken) TlsFree(index);
  return static_cast<int>(taken.size());
}

// Wine counts no handles for GetProcessHandleCount; asking after each value works everywhere.
int OpenHandles() {
  int open = 0;
  for (ULONG_PTR value = kHandleStep; value <= kHighestHandleValue; value += kHandleStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
  }
  return open;
}

int Threads() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  int threads = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++threads;
  }
  CloseHandle(snapshot);
  return threads;
}

}  // namespace

ProcessResources ResourcesOfThisProcess() {
  // The snapshot that lists the threads is closed before the handles are counted.
  const int threads = Threads();
  return {.free_tls_indexes = FreeTlsIndexes(), .handles = OpenHandles(), .threads = threads};
}

std::pair<ProcessResources, ProcessResources> ResourcesAroundReloads(
    const std::filesystem::path& path, int cycles) {
  const auto load_and_free = [&path] {
    const HMODULE module = LoadLibraryW(path.c_str());
    CHECK(module != nullptr) << path << ": error " << GetLastError();
    CHECK(FreeLibrary(module)) << path << ": error " << GetLastError();
  };
  load_and_free();
  const ProcessResources after_first = ResourcesOfThisProcess();
  for (int cycle = 0; cycle < cycles; ++cycle) load_and_free();
  return {after_first, ResourcesOfThisProcess()};
}

}  // namespace test_support
