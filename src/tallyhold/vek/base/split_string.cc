/*
 * Cuts text into pieces at any of a set of delimiter characters.
 */
#include "vek/base/split_string.h"

namespace vek::base {

std::vector<std::string> SplitString(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> pieces;
  size_t start = text.find_first_not_of(delimiters);
  while (start != std::string_view::npos) {
    const size_t end = text.find_first_of(delimiters, start);
    // For the last piece `end` is npos: substr() clamps the length, and the next search finds
    // nothing.
    pieces.emplace_back(text.substr(start, end - start));
    start = text.find_first_not_of(delimiters, end);
  }
  return pieces;
}

}  // namespace vek::base
