// What the base libraries register when they load, as the DLL links them: every object, also those
// that nothing calls.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "base/examine_stack.h"
#include "base/trace_settings.h"
#include "base/velmorinit.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/task/error_space.h"
#include "util/task/error_space_registry.h"
#include "util/task/status.h"

namespace {

using ::testing::AllOf;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Matcher;

// Each flag with its default and its help. A help text that is given word for word is compared
// whole; of one that is only described, the words that it must carry.
TEST(StartupRegistrationsTest, RegistersEveryFlagWithItsDefaultAndHelp) {
  const struct {
    const char* name;
    const char* default_value;
    Matcher<const std::string&> help;
  } kFlags[] = {
      {"databuffer_copy_threshold_percent", "75",
       Eq("Copy rather than share DataBufferBlocks that are using (sharing) less than this percent "
          "of capacity.")},
      {"ret_check_abort_on_failure", "false",
       Eq("Forces RET_CHECK* macros to behave like CHECK and crash the process on failure.  It can "
          "be useful in some test cases, but not recommended in production.")},
      {"util_status_save_stack_trace", "false",
       Eq("Save and display the full stack trace of the point of error")},
      {"uid", "", Eq("If root, switch to this user id (or empty-string not to switch)")},
      {"gid", "=uid", Eq("If root, switch to this group id (matches --uid unless overridden)")},
      {"nice_priority_level", "0", Eq("Nice priority level of the program")},
      {"syslog_on_start", "true",
       Eq("syslog() on program start-up.  We collect these logs to identify used (vs obsolete) "
          "binaries")},
      {"data_version", "", Eq("Data version of the server")},
      {"temp_bad_calls_before_init_velmor_returns_action", "3",
       AllOf(HasSubstr("illegal call"), HasSubstr("InitVelmor()"), HasSubstr("INFO"),
             HasSubstr("ERROR"))},
      {"temp_grandfathered_bad_calls_before_init_velmor_returns_action", "-1",
       AllOf(HasSubstr("-1"), HasSubstr("allowlist"))},
      {"mlock_style", "",
       AllOf(HasSubstr("'none'"), HasSubstr("'startup'"), HasSubstr("'all'"),
             HasSubstr("'executable-all'"), HasSubstr("'executable-hot'"),
             HasSubstr("'executable'"), HasSubstr("VELMOR_MLOCK_HINT"))},
      {"harden_with_context", "true", Eq("Harden WithContext against invalid use cases")},
      {"virtual_memory_limit_mb", "0", AllOf(HasSubstr("virtual memory"), HasSubstr("MB"))},
      {"chroot", "", AllOf(HasSubstr("root"), HasSubstr("\"env\""), HasSubstr("CHROOT"))},
      {"silent_init", "false", Eq("No log message on initialization")},
      {"tracer_debug_refcounts", "false", AllOf(HasSubstr("tracer"), HasSubstr("reference"))},
      {"rpc_add_ktrace_annotations", "false",
       Eq("Make extra system calls when sending and receiving messages so that ktrace can easily "
          "get timestamps for message activity. Put each new hash/name into stderr once.")},
      {"rpc_add_ktrace_clear_once", "true", Eq("Clear all new hash/name bits.")},
      {"rpc_add_ktrace_set_once", "false", Eq("Set all new hash/name bits.")},
      {"dump_all_maps_on_failure", "false",
       Eq("Include all mappings (rather than just code files) from/proc/self/maps in a failure "
          "dump")},
      {"symbolize_stacktrace", "true",
       Eq("Symbolize the stack trace in the tombstone (and any stack trace dumped with various "
          "Dump*StackTrace() functions)")},
      {"skip_address_map", "false", Eq("Skip the address map in the tombstone")},
      {"dump_stack_frames_limit", "128",
       Eq("Maximum number of stack frames to print. Caution: increasing the default may cause "
          "timeout during stack printing. You may need to adjust --stacktrace_timeout and/or set "
          "--alarm_on_failure=no.")},
      {"procfs_prefix", "", Eq("string to prepend to /proc filenames opened via OpenProcFile")},
      // The default of log_dir depends on the environment; another test sees to it.
      {"log_dir", nullptr,
       Eq("If specified, logfiles are written into this directory instead of the default logging "
          "directory.")},
      {"log_link", "",
       Eq("Put additional links to the log files in this directory. Has limited applicability on "
          "non-prod platforms.")},
  };
  for (const auto& [name, default_value, help] : kFlags) {
    const absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
    ASSERT_NE(flag, nullptr) << name;
    EXPECT_FALSE(flag->IsRetired()) << name;
    if (default_value != nullptr) {
      EXPECT_EQ(flag->DefaultValue(), default_value) << name;
      EXPECT_EQ(flag->CurrentValue(), default_value) << name;
    }
    EXPECT_THAT(flag->Help(), help) << name;
  }
  const absl::CommandLineFlag* retired = absl::FindCommandLineFlag("databuffer_expensive_check");
  ASSERT_NE(retired, nullptr);
  EXPECT_TRUE(retired->IsRetired());
}

TEST(StartupRegistrationsTest, RefusesATextThatIsNoNumberAndKeepsTheValue) {
  absl::CommandLineFlag* flag = absl::FindCommandLineFlag("nice_priority_level");
  ASSERT_NE(flag, nullptr);
  std::string error;
  EXPECT_FALSE(flag->ParseFrom("high", &error));
  EXPECT_THAT(error, HasSubstr("'high'"));
  EXPECT_EQ(flag->CurrentValue(), "0");
}

TEST(StartupRegistrationsTest, TakesTheLogFolderFromTheEnvironmentOnlyWhenFirstAsked) {
  // Set after load: a default computed at load would not see it.
  static char kSetting[] = "VELMOR_LOG_DIR=later";
  ASSERT_EQ(putenv(kSetting), 0);
  const absl::CommandLineFlag* flag = absl::FindCommandLineFlag("log_dir");
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->DefaultValue(), "later");
}

TEST(StartupRegistrationsTest, CopiesSettingsThatCodeReadsWithoutTheFlags) {
  std::string error;
  absl::CommandLineFlag* prefix = absl::FindCommandLineFlag("procfs_prefix");
  ASSERT_TRUE(prefix->ParseFrom("/chroot", &error)) << error;
  EXPECT_EQ(base::ProcfsPrefix(), "/chroot");
  ASSERT_TRUE(prefix->ParseFrom("", &error)) << error;
  EXPECT_EQ(base::ProcfsPrefix(), "");

  absl::CommandLineFlag* annotations = absl::FindCommandLineFlag("rpc_add_ktrace_annotations");
  ASSERT_TRUE(annotations->ParseFrom("true", &error)) << error;
  EXPECT_TRUE(base::AddKtraceAnnotations());
  ASSERT_TRUE(annotations->ParseFrom("false", &error)) << error;
  EXPECT_FALSE(base::AddKtraceAnnotations());

  absl::CommandLineFlag* limit = absl::FindCommandLineFlag("dump_stack_frames_limit");
  ASSERT_TRUE(limit->ParseFrom("1", &error)) << error;
  const std::string one_frame = base::CurrentStackTrace();
  ASSERT_TRUE(limit->ParseFrom("128", &error)) << error;
  EXPECT_EQ(std::count(one_frame.begin(), one_frame.end(), '\n'), 2) << one_frame;
}

TEST(StartupRegistrationsTest, RegistersTheErrorSpacesAndTheirPrinter) {
  EXPECT_EQ(util::ErrorSpaceRegistry::Find("util::PosixErrorSpace"), util::PosixErrorSpace());
  const absl::Status status = util::MakeErrorSpaceStatus(util::UnknownErrorSpace(), 9, "m");
  EXPECT_THAT(status.ToString(), HasSubstr("UnknownErrorSpace::UNKNOWN (code=9)"));
}

TEST(StartupRegistrationsTest, HoldsStartUpStepsThatOnlyTheStartUpRoutineMayRun) {
  base::InitializerRegistry& registry = base::InitializerRegistry::Global();
  for (const char* name : {"command_line_flags_parsing", "command_line_flags_parsed"}) {
    EXPECT_TRUE(registry.IsRegistered("module", name)) << name;
  }
  EXPECT_DEATH(registry.Run("module"), "InitVelmor does it for you");
}

}  // namespace
