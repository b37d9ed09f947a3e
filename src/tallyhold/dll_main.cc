// The entry point that the loader calls for tallyhold.dll.

#include <windows.h>

#include "vek/base/port/module_pin.h"

// The first load keeps the library until the process ends, whatever the host frees. Loading runs
// the static initializers of the C++ runtime and of our dependencies, and they take from the
// threading library linked into this DLL what it has no call to give back: a TLS index, for each
// thread that ran a one-time initialization an event and a handle of that thread, and the two
// semaphores of its key lock. Each load of a fresh copy would take them again, until a host that
// loads and frees the library often runs out of TLS indexes; every later load finds this copy and
// takes nothing.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) vek::port::PinThisModule();
  return TRUE;
}
