#pragma once

#include <windows.h>

#include "mini_ostrivel/base/file_path.h"

namespace kerfmark {

// The fixed version information of the module file at `path`, with only the flags that its mask
// says are valid. False when it has none (silently) or when it cannot be read (after a WARNING).
bool GetModuleVersionAndType(const base::FilePath& path, VS_FIXEDFILEINFO* info);

}  // namespace kerfmark
