#pragma once

#include <string>
#include <string_view>

namespace vek::base {

// Escapes BEL, BS, TAB, LF, VT, FF, CR, '"', '\'' and '\\' as C does (\a, \b, \t, \n, \v, \f, \r,
// \", \', \\). Every other byte, control bytes and bytes above 127 among them, stays as it is.
std::string EscapeString(std::string_view text);

}  // namespace vek::base
