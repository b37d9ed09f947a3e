#pragma once

// How the base library connects the logging of its dependencies to ours. The hooks are installed
// at load; these declarations exist so that tests can call them directly. All may run on any
// thread at once.

#include <string>

#include "absl/base/log_severity.h"

namespace base {

// Receives the dependencies' internal messages and logs each as an ordinary line reported at
// `file` and `line`. Severity 0 or below logs at INFO, 1 at WARNING, 2 at ERROR, 3 at FATAL (which
// ends the process after the line), anything higher at ERROR.
void InternalLogHook(absl::LogSeverity severity, const char* file, int line,
                     const std::string& message);

// Decides whether a raw (allocation-free) line is written and, if so, writes the usual line
// prefix (severity, time, thread, base name of `file`, `line`) at `*buffer`, advancing it and
// shrinking `*size` by what it wrote.
bool RawLogPrefixHook(absl::LogSeverity severity, const char* file, int line, char** buffer,
                      int* size);

// Runs when a raw FATAL line ends the process: writes the stack to the standard error stream and
// aborts.
[[noreturn]] void RawLogAbortHook(const char* file, int line, const char* buffer_start,
                                  const char* prefix_end, const char* buffer_end);

}  // namespace base
