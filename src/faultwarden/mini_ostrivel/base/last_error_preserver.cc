#include "mini_ostrivel/base/last_error_preserver.h"

#include <windows.h>

#include <cerrno>

namespace base {

LastErrorPreserver::LastErrorPreserver() : saved_errno_(errno), saved_last_error_(GetLastError()) {
  errno = 0;
  SetLastError(0);
}

LastErrorPreserver::~LastErrorPreserver() {
  SetLastError(saved_last_error_);
  errno = saved_errno_;
}

}  // namespace base
