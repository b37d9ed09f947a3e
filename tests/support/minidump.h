#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace test_support {

// The type of the user stream in which the stand-in handler stores the annotations that it read
// from the client: one "name=value" line each.
inline constexpr uint32_t kAnnotationStreamType = 0x4B520001;
// Its start-up data, one line each: "annotation=name=value", "attachment=path", "url=address".
inline constexpr uint32_t kStartupStreamType = 0x4B520002;
// The client's extra memory ranges: each one's base and size (64 bits each), then its bytes.
inline constexpr uint32_t kMemoryRangesStreamType = 0x4B520003;

// What a test checks of a minidump.
struct DumpSummary {
  uint32_t code = 0;  // Of the exception.
  uint32_t thread_id = 0;
  std::string annotations;
  std::string startup;
  std::map<uint64_t, std::string> memory;  // The bytes of each extra range, by base.
};

// Nothing when the file is no minidump or has no exception.
std::optional<DumpSummary> ReadDump(const std::filesystem::path& path);

}  // namespace test_support
