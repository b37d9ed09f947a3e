// A host of faultwarden.dll for the tests that need a second process, or one that crashes.
//
//   faultwarden_host attach PIPE PRODUCT   attaches to the handler on PIPE, publishes annotations,
//                                          a stack-trace text and a memory range, and crashes with
//                                          an illegal instruction.
//
// It prints "attached=0" or "attached=1" first, and "not crashed" when the crash did not end it.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "faultwarden.h"
#include "support/child_process.h"
#include "support/loaded_dll.h"

namespace {

// What the attached process publishes, which the test looks for in its dump.
char g_published_memory[] = "memory of the attached process";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::string_view(argv[1]) != "attach") return 2;
  const test_support::LoadedDll dll(test_support::BuiltFile("faultwarden.dll"));
  const bool attached = dll.Export<decltype(attach_existing_crash_handler_with_version)>(
      "attach_existing_crash_handler_with_version")(argv[2], argv[3], "2.0");
  std::printf("attached=%d\n", attached);
  std::fflush(stdout);
  if (!attached) return 1;

  dll.Export<decltype(update_annotation)>("update_annotation")("process", "second");
  dll.Export<decltype(update_stack_traces)>("update_stack_traces")("trace of the second");
  dll.Export<decltype(add_memory_range)>("add_memory_range")(g_published_memory,
                                                             std::strlen(g_published_memory));
  dll.Export<decltype(trigger_ud2_crash)>("trigger_ud2_crash")();
  std::printf("not crashed\n");
  return 0;
}
