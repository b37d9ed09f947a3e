#pragma once

#include <string>
#include <string_view>

namespace crash_reporter {

// <base>\Velmor\<product>, created when missing, where the base is the user's local application
// data folder, or the temporary folder when that is unknown. Empty, after ERROR lines, when neither
// is known or the folder cannot be created.
std::wstring LocalAppDataPath(std::wstring_view product);

// Creates `path` and the folders above it. True when it exists afterwards; false after an ERROR
// line.
bool CreateDirectoryW(std::wstring_view path);

}  // namespace crash_reporter
