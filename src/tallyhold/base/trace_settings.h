#pragma once

#include <string>

// Copies of tracing settings, kept up to date by their flags for code that must not read a flag
// where it runs. Any thread may call.

namespace base {

// The flag rpc_add_ktrace_annotations.
bool AddKtraceAnnotations();

// The flag procfs_prefix.
std::string ProcfsPrefix();

}  // namespace base
