#include <cstdlib>
#include <string>

#include "absl/flags/flag.h"

namespace {

// Read only when the flag's value is first needed, never at load.
std::string DefaultLogDir() {
  for (const char* variable : {"VELMOR_LOG_DIR", "TEST_TMPDIR"}) {
    const char* value = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe)
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

}  // namespace

ABSL_FLAG(std::string, log_dir, DefaultLogDir(),
          "If specified, logfiles are written into this directory instead of the default logging "
          "directory.");
ABSL_FLAG(std::string, log_link, "",
          "Put additional links to the log files in this directory. Has limited applicability on "
          "non-prod platforms.");
