// The settings of process start-up, and the start-up steps that other modules may require. The
// library never starts the process itself, so it never reads these settings or runs these steps.

#include <cstdint>
#include <string>

#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "base/velmorinit.h"

ABSL_FLAG(std::string, uid, "", "If root, switch to this user id (or empty-string not to switch)");
ABSL_FLAG(std::string, gid, "=uid",
          "If root, switch to this group id (matches --uid unless overridden)");
ABSL_FLAG(int32_t, nice_priority_level, 0, "Nice priority level of the program");
ABSL_FLAG(bool, syslog_on_start, true,
          "syslog() on program start-up.  We collect these logs to identify used (vs obsolete) "
          "binaries");
ABSL_FLAG(std::string, data_version, "", "Data version of the server");
ABSL_FLAG(int32_t, temp_bad_calls_before_init_velmor_returns_action, 3,
          "What to do on an illegal call made before InitVelmor() returns: 0 ignores it, 1 logs it "
          "at INFO, 2 logs it at ERROR, 3 ends the process");
ABSL_FLAG(int32_t, temp_grandfathered_bad_calls_before_init_velmor_returns_action, -1,
          "The same for the calls that an allowlist still permits for now; -1 is the default of "
          "an allowlist entry");

namespace {

// Only the start-up routine may run these steps; a module that asks for them first is wrong.
void CommandLineFlagsParsing() {
  LOG(FATAL) << "Can't call REQUIRE_MODULE_INITIALIZED(command_line_flags_parsing): InitVelmor "
                "does it for you.";
}

void CommandLineFlagsParsed() {
  LOG(FATAL) << "Can't call REQUIRE_MODULE_INITIALIZED(command_line_flags_parsed): InitVelmor "
                "does it for you.";
}

[[maybe_unused]] const bool initializers_registered = [] {
  base::InitializerRegistry& registry = base::InitializerRegistry::Global();
  registry.Register("module", "command_line_flags_parsing", CommandLineFlagsParsing);
  registry.Register("module", "command_line_flags_parsed", CommandLineFlagsParsed);
  return true;
}();

}  // namespace
