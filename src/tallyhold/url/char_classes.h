#ifndef URL_CHAR_CLASSES_H_
#define URL_CHAR_CLASSES_H_

#include <array>
#include <cstdint>
#include <type_traits>

#include "url/canon_output.h"

namespace url {

// Classes of ASCII characters, as bits of kCharClasses. No byte 0x80-0xFF is in any class.
enum CharClass : uint8_t {
  kQueryChar = 1,     // Printable ASCII but " # ' < >.
  kUserInfoChar = 2,  // Letters, digits and ! $ % & ( ) * + , - . _ ~
  kIPv4Char = 4,      // Digits, hexadecimal letters, X, x and '.'.
  kHexChar = 8,
  kDecimalChar = 16,
  kOctalChar = 32,
};

namespace internal {

constexpr std::array<uint8_t, 256> MakeCharClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0x21; c <= 0x7E; ++c) {
    if (c != '"' && c != '#' && c != '\'' && c != '<' && c != '>') classes[c] |= kQueryChar;
  }
  for (int c = 0; c < 128; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    const bool hex_letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (letter || digit) classes[c] |= kUserInfoChar;
    if (digit || hex_letter || c == 'x' || c == 'X' || c == '.') classes[c] |= kIPv4Char;
    if (digit || hex_letter) classes[c] |= kHexChar;
    if (digit) classes[c] |= kDecimalChar;
    if (c >= '0' && c <= '7') classes[c] |= kOctalChar;
  }
  for (char c : {'!', '$', '%', '&', '(', ')', '*', '+', ',', '-', '.', '_', '~'}) {
    classes[static_cast<uint8_t>(c)] |= kUserInfoChar;
  }
  return classes;
}

}  // namespace internal

inline constexpr std::array<uint8_t, 256> kCharClasses = internal::MakeCharClasses();

inline constexpr char kHexCharLookup[] = "0123456789ABCDEF";

// Any code unit, also one beyond a byte, which is in no class.
template <typename CHAR>
constexpr bool IsCharOfType(CHAR c, uint8_t classes) {
  const auto unit = static_cast<std::make_unsigned_t<CHAR>>(c);
  return unit < 0x80 && (kCharClasses[unit] & classes) != 0;
}

template <typename CHAR>
constexpr bool IsHexChar(CHAR c) {
  return IsCharOfType(c, kHexChar);
}

template <typename CHAR>
constexpr bool IsAsciiAlpha(CHAR c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Either slash ends a component of a standard URL.
template <typename CHAR>
constexpr bool IsSlash(CHAR c) {
  return c == '/' || c == '\\';
}

// `c` must be a hexadecimal digit.
template <typename CHAR>
constexpr int HexCharToValue(CHAR c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Writes `byte` as '%' and two upper-case hexadecimal digits.
template <typename OUTCHAR>
void AppendEscapedChar(uint8_t byte, CanonOutputT<OUTCHAR>* output) {
  output->push_back('%');
  output->push_back(kHexCharLookup[byte >> 4]);
  output->push_back(kHexCharLookup[byte & 0xF]);
}

// When text[*index] starts a '%' and two hexadecimal digits before `end`, stores their byte in
// `value`, leaves *index at the last digit and returns true; otherwise changes nothing.
template <typename CHAR>
bool DecodeEscaped(const CHAR* text, int32_t* index, int32_t end, uint8_t* value) {
  const int32_t i = *index;
  if (i + 2 >= end || !IsHexChar(text[i + 1]) || !IsHexChar(text[i + 2])) return false;
  *value = static_cast<uint8_t>(HexCharToValue(text[i + 1]) * 16 + HexCharToValue(text[i + 2]));
  *index = i + 2;
  return true;
}

}  // namespace url

#endif  // URL_CHAR_CLASSES_H_
