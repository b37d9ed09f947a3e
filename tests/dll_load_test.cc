/*
 * Checks that loading tallyhold.dll has no visible side effects: a child process captures any
 * output, and this process counts its own threads.
 */
#include "gtest/gtest.h"
#include "support/child_process.h"
#include "support/loaded_dll.h"
#include "support/process_resources.h"

namespace {

using ::test_support::BuiltFile;
using ::test_support::ChildProcess;
using ::test_support::LoadedDll;
using ::test_support::ResourcesOfThisProcess;

TEST(DllLoadTest, LoadingTallyholdPrintsNothing) {
  ChildProcess child(BuiltFile("load_library.exe"), {BuiltFile("tallyhold.dll").string()});
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(child.Output(), "");
}

TEST(DllLoadTest, LoadingTallyholdStartsNoThread) {
  // Comparing with a count taken just before loading discounts threads already running.
  const int before = ResourcesOfThisProcess().threads;
  const LoadedDll dll(BuiltFile("tallyhold.dll"));
  EXPECT_EQ(ResourcesOfThisProcess().threads, before);
}

}  // namespace
