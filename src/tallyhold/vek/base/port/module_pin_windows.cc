#include <windows.h>

#include "vek/base/port/module_pin.h"

namespace vek::port {

void PinThisModule() {
  // Once is enough: a pinned module stays until the process ends.
  static const bool pinned = [] {
    HMODULE module = nullptr;
    return GetModuleHandleExW(
               GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
               reinterpret_cast<const wchar_t*>(&PinThisModule), &module) != FALSE;
  }();
  static_cast<void>(pinned);
}

}  // namespace vek::port
