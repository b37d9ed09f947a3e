#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace test_support {

// The type of the user stream in which the stand-in handler stores the annotations that it read
// from the client: one "name=value" line each.
inline constexpr uint32_t kAnnotationStreamType = 0x4B520001;

// What a test checks of a minidump.
struct DumpSummary {
  uint32_t code = 0;  // Of the exception.
  uint32_t thread_id = 0;
  std::string annotations;
};

// Nothing when the file is no minidump or has no exception.
std::optional<DumpSummary> ReadDump(const std::filesystem::path& path);

}  // namespace test_support
