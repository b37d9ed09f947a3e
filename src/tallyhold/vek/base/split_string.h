#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vek::base {

// The pieces of `text` between the characters of `delimiters`. Never yields an empty piece:
// leading, trailing and repeated delimiters make none.
std::vector<std::string> SplitString(std::string_view text, std::string_view delimiters);

}  // namespace vek::base
