#include <windows.h>

#include <tlhelp32.h>

#include "gtest/gtest.h"
#include "support/child_process.h"
#include "support/loaded_dll.h"

namespace {

using ::test_support::BuiltFile;
using ::test_support::ChildProcess;
using ::test_support::LoadedDll;

int ThreadsOfThisProcess() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  int threads = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++threads;
  }
  CloseHandle(snapshot);
  return threads;
}

TEST(DllLoadTest, LoadingTallyholdPrintsNothing) {
  ChildProcess child(BuiltFile("load_library.exe"), {BuiltFile("tallyhold.dll").string()});
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(child.Output(), "");
}

TEST(DllLoadTest, LoadingTallyholdStartsNoThread) {
  const int before = ThreadsOfThisProcess();
  const LoadedDll dll(BuiltFile("tallyhold.dll"));
  EXPECT_EQ(ThreadsOfThisProcess(), before);
}

}  // namespace
