#pragma once

namespace base {

// Saves errno and the thread's last Windows error, clearing both, and restores them at the end of
// its scope (the last error first, then errno), so that work done in between leaves no trace in
// them.
class LastErrorPreserver {
 public:
  LastErrorPreserver();
  LastErrorPreserver(const LastErrorPreserver&) = delete;
  LastErrorPreserver& operator=(const LastErrorPreserver&) = delete;
  ~LastErrorPreserver();

 private:
  int saved_errno_;
  unsigned long saved_last_error_;
};

}  // namespace base
