#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek::net {

// How the WinINet back end reads a response, as pure functions.

// The announced length, within 2048 bytes and 1 MiB; 1 MiB when none was announced.
size_t ReadBufferSize(std::optional<uint32_t> content_length);

// The lines of a raw header block: NUL-terminated lines up to the first empty one.
std::vector<std::string> RawHeaderLines(std::string_view block);

}  // namespace vek::net
