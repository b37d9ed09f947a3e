#pragma once

#include <filesystem>
#include <ostream>
#include <utility>

namespace test_support {

// What this process holds of the resources that a DLL can take from its host and never give back.
// Counting takes a moment, and counts are exact only while no other thread of the process takes or
// gives back any of them.
struct ProcessResources {
  // How many more TLS indexes TlsAlloc would hand out.
  int free_tls_indexes;
  // How many handles are open.
  int handles;
  int threads;

  friend bool operator==(const ProcessResources&, const ProcessResources&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ProcessResources& resources) {
    return out << resources.free_tls_indexes << " free TLS indexes, " << resources.handles
               << " handles, " << resources.threads << " threads";
  }
};

ProcessResources ResourcesOfThisProcess();

// Loads and frees the DLL at `path` once, then `cycles` times more, as a plug-in host may, and
// answers what this process held after the first free and after the last. A load or free that
// fails ends the test program.
std::pair<ProcessResources, ProcessResources> ResourcesAroundReloads(
    const std::filesystem::path& path, int cycles);

}  // namespace test_support
