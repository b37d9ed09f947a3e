#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace kerfmark {

// The slots of this process's handle table that are known to be free at one moment. Any thread;
// the snapshot says nothing of handles opened or closed after it was taken.
class HandleSnapshot {
 public:
  // From the system's list of this process's handles where it gives one, else by asking for each
  // slot up to well past the last one open.
  static HandleSnapshot Take();

  // The slot of the handle table that `handle` names. The system ignores the two low bits of a
  // handle's value, so a value with them set names the same slot as the value without. Pseudo
  // handles, such as that of the current process, are negative.
  static intptr_t Slot(HANDLE handle);

  // Whether the slot that `handle` names was known to be free. Not for a pseudo handle, and not
  // for a slot beyond those that were asked for.
  bool WasFree(HANDLE handle) const;

 private:
  HandleSnapshot(std::vector<intptr_t> open, intptr_t end);

  std::vector<intptr_t> open_;  // Ascending.
  intptr_t end_;                // The first slot not looked at.
};

}  // namespace kerfmark
