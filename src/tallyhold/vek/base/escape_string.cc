#include "vek/base/escape_string.h"

namespace vek::base {
namespace {

// The letter that follows the backslash, or 0 for a byte that stays as it is.
char EscapeLetter(char byte) {
  switch (byte) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\v':
      return 'v';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    case '"':
      return '"';
    case '\'':
      return '\'';
    case '\\':
      return '\\';
    default:
      return 0;
  }
}

}  // namespace

std::string EscapeString(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char byte : text) {
    if (const char letter = EscapeLetter(byte)) {
      escaped += '\\';
      escaped += letter;
    } else {
      escaped += byte;
    }
  }
  return escaped;
}

}  // namespace vek::base
