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

using ::testing::HasSubstr;

TEST(StartupRegistrationsTest, RegistersEveryFlagWithItsDefault) {
  const struct {
    const char* name;
    const char* default_value;
  } kFlags[] = {
      {"databuffer_copy_threshold_percent", "75"},
      {"ret_check_abort_on_failure", "false"},
      {"util_status_save_stack_trace", "false"},
      {"uid", ""},
      {"gid", "=uid"},
      {"nice_priority_level", "0"},
      {"syslog_on_start", "true"},
      {"data_version", ""},
      {"temp_bad_calls_before_init_velmor_returns_action", "3"},
      {"temp_grandfathered_bad_calls_before_init_velmor_returns_action", "-1"},
      {"mlock_style", ""},
      {"harden_with_context", "true"},
      {"virtual_memory_limit_mb", "0"},
      {"chroot", ""},
      {"silent_init", "false"},
      {"tracer_debug_refcounts", "false"},
      {"rpc_add_ktrace_annotations", "false"},
      {"rpc_add_ktrace_clear_once", "true"},
      {"rpc_add_ktrace_set_once", "false"},
      {"dump_all_maps_on_failure", "false"},
      {"symbolize_stacktrace", "true"},
      {"skip_address_map", "false"},
      {"dump_stack_frames_limit", "128"},
      {"procfs_prefix", ""},
      {"log_link", ""},
  };
  for (const auto& [name, default_value] : kFlags) {
    const absl::CommandLineFlag* flag = absl::FindCommandLineFlag(name);
    ASSERT_NE(flag, nullptr) << name;
    EXPECT_FALSE(flag->IsRetired()) << name;
    EXPECT_EQ(flag->DefaultValue(), default_value) << name;
    EXPECT_EQ(flag->CurrentValue(), default_value) << name;
    EXPECT_FALSE(flag->Help().empty()) << name;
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
