#include <windows.h>

#include <dbghelp.h>

#include <cstdlib>
#include <mutex>

#include "vek/base/port/stack_trace.h"

namespace vek::port {
namespace {

constexpr DWORD kSymbolOptions = SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES;
constexpr size_t kMaxSymbolNameLength = 2000;

void InitializeSymbolsOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit([] { SymCleanup(GetCurrentProcess()); });
    SymSetOptions(kSymbolOptions);
    SymInitialize(GetCurrentProcess(), nullptr, /*fInvadeProcess=*/TRUE);
  });
}

}  // namespace

void StackTrace::Capture() {
  InitializeSymbolsOnce();
  CONTEXT context = {};
  RtlCaptureContext(&context);

  STACKFRAME64 frame = {};
  frame.AddrPC.Offset = context.Rip;
  frame.AddrPC.Mode = AddrModeFlat;
  frame.AddrStack.Offset = context.Rsp;
  frame.AddrStack.Mode = AddrModeFlat;
  frame.AddrFrame.Offset = context.Rbp;
  frame.AddrFrame.Mode = AddrModeFlat;
  while (addresses_.size() < kMaxFrames &&
         StackWalk64(IMAGE_FILE_MACHINE_AMD64, GetCurrentProcess(), GetCurrentThread(), &frame,
                     &context, nullptr, SymFunctionTableAccess64, SymGetModuleBase64, nullptr) &&
         frame.AddrPC.Offset != 0) {
    addresses_.push_back(frame.AddrPC.Offset);
  }
}

void StackTrace::Symbolize() {
  // SYMBOL_INFO ends in a one-character name; the rest of the name follows it.
  alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + kMaxSymbolNameLength];
  auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
  for (size_t index = 0; index < addresses_.size(); ++index) {
    *symbol = {};
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = kMaxSymbolNameLength;
    DWORD64 displacement = 0;
    if (SymFromAddr(GetCurrentProcess(), addresses_[index], &displacement, symbol)) {
      symbol_names_[index].assign(symbol->Name, symbol->NameLen);
      displacements_[index] = displacement;
    }
  }
}

}  // namespace vek::port
