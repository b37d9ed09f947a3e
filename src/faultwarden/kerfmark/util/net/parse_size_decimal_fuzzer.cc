// A valid parse agrees with the standard library's reading of the same digits; an invalid one is
// exactly a text that is not an optional '+' and digits fitting size_t.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kerfmark/util/net/parse_size_decimal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t parsed = 0;
  const bool valid = base::ParseSizeDecimal(text, &parsed);

  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  size_t expected = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), expected);
  const bool only_digits =
      !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  const bool should_be_valid =
      only_digits && error == std::errc() && end == digits.data() + digits.size();
  if (valid != should_be_valid) std::abort();
  if (valid && parsed != expected) std::abort();
  return 0;
}
