#include "support/temp_folder.h"

#include <random>
#include <system_error>

#include "absl/strings/str_cat.h"

namespace test_support {

TempFolder::TempFolder() {
  std::random_device random;
  do {
    path_ = std::filesystem::temp_directory_path() / absl::StrCat("test-", absl::Hex(random()));
  } while (!std::filesystem::create_directory(path_));
}

TempFolder::~TempFolder() {
  // A process that outlives the test may still hold a file open.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_support
