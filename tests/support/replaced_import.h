#pragma once

#include <windows.h>

#include "absl/log/check.h"

namespace test_support {

// While it lives, `slot`, one of this executable's import slots, calls `replacement`: the code
// that is linked into the executable then reaches it in place of the system function. Declare the
// slot by its linker name, for example
//   extern "C" decltype(&WriteFile) write_file_import asm("__imp_WriteFile");
// The replacement may call `original()`. One at a time per slot, on the test's own thread.
template <typename Function>
class ReplacedImport {
 public:
  ReplacedImport(Function& slot, Function replacement)
      : slot_(slot), original_(Swap(replacement)) {}
  ReplacedImport(const ReplacedImport&) = delete;
  ReplacedImport& operator=(const ReplacedImport&) = delete;
  ~ReplacedImport() { Swap(original_); }

  Function original() const { return original_; }

 private:
  Function Swap(Function function) {
    DWORD protection = 0;
    CHECK(VirtualProtect(&slot_, sizeof(slot_), PAGE_READWRITE, &protection));
    const Function replaced = slot_;
    slot_ = function;
    CHECK(VirtualProtect(&slot_, sizeof(slot_), protection, &protection));
    return replaced;
  }

  Function& slot_;
  const Function original_;
};

}  // namespace test_support
