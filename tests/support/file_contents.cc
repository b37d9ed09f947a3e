#include "support/file_contents.h"

#include <fstream>
#include <iterator>

namespace test_support {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace test_support
