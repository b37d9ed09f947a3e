#pragma once

#include <windows.h>

#include <string>

namespace kerfmark {

// The server end of a crash handler's pipe, for the handler that this process starts: duplex,
// message mode, at most 2 instances of 512-byte buffers. The first instance carries the pipe
// descriptor below, is inheritable, and fails when a pipe of that name exists already. Returns
// INVALID_HANDLE_VALUE on failure, with the system's error left for the caller.
HANDLE CreateNamedPipeInstance(const std::wstring& pipe_name, bool first_instance);

// The descriptor of the first pipe instance: all access for the local system and for the user
// running this process, read and write for application packages, untrusted integrity so that
// sandboxed processes can reach the handler. Built once per process and kept; null when the build
// failed (not retried) or when called under the loader lock. `size`, when given, gets its bytes.
PSECURITY_DESCRIPTOR GetSecurityDescriptorForNamedPipeInstance(size_t* size);

// That descriptor with its explicit entry for `user`. The caller frees it with LocalFree. Null
// after an ERROR line on failure.
PSECURITY_DESCRIPTOR GetSecurityDescriptorWithUser(const wchar_t* user, size_t* size);

}  // namespace kerfmark
