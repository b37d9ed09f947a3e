/*
 * Creates the server ends of the handler's pipe and the security descriptor that the first of them
 * carries. The descriptor comes from a fixed rule string, into which an entry for the current user
 * is merged, and is cached on first use.
 */
#include "kerfmark/client/pipe_security_win.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "kerfmark/client/loader_win.h"
#include "kerfmark/util/win/scoped_handle.h"
#include "mini_ostrivel/base/logging.h"

namespace kerfmark {
namespace {

// The user's own entry is missing here, because it is merged in at run time.
constexpr wchar_t kPipeAccessRules[] = L"D:(A;;GA;;;SY)(A;;GWGR;;;S-1-15-2-1)S:(ML;;;;;S-1-16-0)";
constexpr DWORD kInstances = 2;
constexpr DWORD kBufferSize = 512;

struct PipeDescriptor {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  size_t size = 0;
};

}  // namespace

PSECURITY_DESCRIPTOR GetSecurityDescriptorWithUser(const wchar_t* user, size_t* size) {
  PSECURITY_DESCRIPTOR converted = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kPipeAccessRules, SDDL_REVISION_1,
                                                            &converted, nullptr)) {
    MO_PLOG(ERROR, logging::LastErrorCode())
        << "ConvertStringSecurityDescriptorToSecurityDescriptor";
    return nullptr;
  }
  // The merge below makes its own copy, so the converted descriptor can be released on every path
  // out.
  ScopedLocalAlloc converted_owner(converted);

  EXPLICIT_ACCESS_W access = {};
  BuildExplicitAccessWithNameW(&access, const_cast<wchar_t*>(user), GENERIC_ALL, GRANT_ACCESS,
                               NO_INHERITANCE);
  ULONG built_size = 0;
  PSECURITY_DESCRIPTOR built = nullptr;
  // Merges the one access entry into `converted` and allocates the result separately, for the
  // caller to free.
  const DWORD error = BuildSecurityDescriptorW(nullptr, nullptr, 1, &access, 0, nullptr, converted,
                                               &built_size, &built);
  if (error != ERROR_SUCCESS) {
    // This function returns its error instead of setting the thread's last error, so it is stored
    // there by hand.
    SetLastError(error);
    MO_PLOG(ERROR, error) << "BuildSecurityDescriptor";
    return nullptr;
  }
  *size = built_size;
  return built;
}

PSECURITY_DESCRIPTOR GetSecurityDescriptorForNamedPipeInstance(size_t* size) {
  // Tested before the static below is reached, so that a call under the lock does not use up the
  // only build and a later call can still succeed.
  if (IsThreadInLoaderLock()) {
    MO_LOG(ERROR) << "Check failed: !IsThreadInLoaderLock()";
    return nullptr;
  }
  // Built once and kept for the life of the process.
  static const PipeDescriptor pipe_descriptor = [] {
    PipeDescriptor built;
    built.descriptor = GetSecurityDescriptorWithUser(L"CURRENT_USER", &built.size);
    return built;
  }();
  // `size` is left untouched when there is no descriptor.
  if (pipe_descriptor.descriptor != nullptr && size != nullptr) *size = pipe_descriptor.size;
  return pipe_descriptor.descriptor;
}

HANDLE CreateNamedPipeInstance(const std::wstring& pipe_name, bool first_instance) {
  SECURITY_ATTRIBUTES security = {};
  SECURITY_ATTRIBUTES* attributes = nullptr;
  // The low byte is the system's major version. Integrity labels, which the rule string uses,
  // exist from version 6 on.
  if (first_instance && LOBYTE(LOWORD(GetVersion())) >= 6) {
    security.nLength = sizeof(security);
    security.lpSecurityDescriptor = GetSecurityDescriptorForNamedPipeInstance(nullptr);
    security.bInheritHandle = TRUE;
    attributes = &security;
  }
  // Later instances pass null attributes, so their handles are not inheritable.
  return CreateNamedPipeW(pipe_name.c_str(),
                          PIPE_ACCESS_DUPLEX | (first_instance ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                          PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, kInstances,
                          kBufferSize, kBufferSize, 0, attributes);
}

}  // namespace kerfmark
