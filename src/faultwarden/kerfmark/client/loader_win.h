#pragma once

#include <windows.h>

namespace kerfmark {

// Whether the calling thread holds the loader lock, as in a library's entry point, where starting
// a process or building a security descriptor could deadlock.
bool IsThreadInLoaderLock();

// Keeps the library that holds this code mapped for the rest of the process, whatever the host
// unloads, so that handlers installed from it stay installed and a crash after an unload still
// finds their code. Any thread, also a library's entry point; a failure is logged.
void PinThisLibrary();

// The address of `name` in `library`, which is loaded if need be and stays loaded; null when either
// is missing. A name may be written "::Name".
void* FindLibraryFunction(const wchar_t* library, const char* name);

}  // namespace kerfmark
