#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// The bytes of a whole file, as they are on disk; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace test_support
