#pragma once

#include <windows.h>

namespace kerfmark {

// Whether the calling thread holds the loader lock, as in a library's entry point, where starting
// a process or building a security descriptor could deadlock.
bool IsThreadInLoaderLock();

// The address of `name` in `library`, which is loaded if need be and stays loaded; null when either
// is missing. A name may be written "::Name".
void* FindLibraryFunction(const wchar_t* library, const char* name);

}  // namespace kerfmark
