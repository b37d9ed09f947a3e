// A host of faultwarden.dll for the tests that need a second process, or one that crashes.
//
//   faultwarden_host attach PIPE PRODUCT   attaches to the handler on PIPE, publishes annotations,
//                                          a stack-trace text and a memory range, and crashes with
//                                          an illegal instruction.
//   faultwarden_host crash PRODUCT HOW     registers with the handler next to the DLL and crashes
//                                          HOW: "trap-after-unload" or "abort-after-unload" frees
//                                          the DLL first, then executes an illegal instruction or
//                                          aborts; "universal-runtime-abort" loads the universal C
//                                          runtime before it registers, and aborts through it.
//
// It prints "attached=0" or "attached=1" (or "registered=") first, "loaded=0" or "loaded=1" after
// an unload, and "not crashed" when the crash did not end it.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "faultwarden.h"
#include "support/child_process.h"
#include "support/loaded_dll.h"

namespace {

// What the attached process publishes, which the test looks for in its dump.
char g_published_memory[] = "memory of the attached process";

int AttachAndCrash(const char* pipe, const char* product) {
  const test_support::LoadedDll dll(test_support::BuiltFile("faultwarden.dll"));
  const bool attached = dll.Export<decltype(attach_existing_crash_handler_with_version)>(
      "attach_existing_crash_handler_with_version")(pipe, product, "2.0");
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

int RegisterAndCrash(const char* product, std::string_view how) {
  using AbortFunction = void (*)();
  AbortFunction universal_abort = nullptr;
  if (how == "universal-runtime-abort") {
    universal_abort = reinterpret_cast<AbortFunction>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"ucrtbase.dll"), "abort")));
    if (universal_abort == nullptr) return 2;
  }
  const std::wstring path = test_support::BuiltFile("faultwarden.dll").wstring();
  const test_support::LoadedDll dll(path);
  const bool registered = dll.Export<decltype(register_crash_handler_with_version)>(
      "register_crash_handler_with_version")(product, "1");
  std::printf("registered=%d\n", registered);
  std::fflush(stdout);
  if (!registered) return 1;

  if (universal_abort != nullptr) {
    universal_abort();
  } else {
    FreeLibrary(static_cast<HMODULE>(dll.handle()));
    std::printf("loaded=%d\n", GetModuleHandleW(path.c_str()) != nullptr);
    std::fflush(stdout);
    if (how == "abort-after-unload") std::abort();
    __builtin_trap();
  }
  std::printf("not crashed\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string_view mode = argv[1];
  if (mode == "attach") return AttachAndCrash(argv[2], argv[3]);
  if (mode == "crash") return RegisterAndCrash(argv[2], argv[3]);
  return 2;
}
