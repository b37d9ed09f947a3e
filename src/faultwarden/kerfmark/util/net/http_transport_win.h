#pragma once

#include <string>

namespace kerfmark {

// "Kerfmark/0.8.0 WinHTTP/<version> Windows_NT/<version> (x64)", as far as the system's version
// resources can be read; "; WoW64" is added inside the parentheses for a 32-bit process on a
// 64-bit system.
std::string UserAgent();

// "<what>: <WinHTTP's or the system's text> (0x<error>)" for the thread's last error.
std::string WinHttpErrorText(const char* what);

}  // namespace kerfmark
