#include "kerfmark/util/net/parse_size_decimal.h"

#include <cstddef>
#include <limits>
#include <string_view>

namespace base {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool ParseSizeDecimal(std::string_view text, size_t* value) {
  bool valid = true;
  while (!text.empty() && IsSpace(text.front())) {
    valid = false;
    text.remove_prefix(1);
  }
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  *value = 0;
  if (text.empty()) return false;

  constexpr size_t kMax = std::numeric_limits<size_t>::max();
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const size_t digit = c - '0';
    if (*value > (kMax - digit) / 10) {
      *value = kMax;
      return false;
    }
    *value = *value * 10 + digit;
  }
  return valid;
}

}  // namespace base
