#ifndef URL_UTF_H_
#define URL_UTF_H_

#include <cstdint>

#include "url/canon_output.h"

namespace url {

inline constexpr uint32_t kUnicodeReplacementCharacter = 0xFFFD;

// A Unicode scalar value that is no noncharacter (U+FDD0-U+FDEF, and U+xxFFFE and U+xxFFFF).
constexpr bool IsValidCodePoint(uint32_t code_point) {
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return false;
  if (code_point > 0x10FFFF) return false;
  if (code_point >= 0xFDD0 && code_point <= 0xFDEF) return false;
  return (code_point & 0xFFFE) != 0xFFFE;
}

// Decodes the well-formed UTF-8 sequence at *index, leaving *index at its last byte. An ill-formed
// sequence consumes its longest acceptable start (at least the lead byte) and returns false.
// Noncharacters read successfully.
bool ReadUtf8Char(const char* text, int32_t end, int32_t* index, uint32_t* code_point);

// The same for UTF-16: a lone or reversed surrogate consumes one unit and returns false.
bool ReadUtf16Char(const char16_t* text, int32_t end, int32_t* index, uint32_t* code_point);

// Like ReadUtf8Char and ReadUtf16Char, but also a noncharacter fails; on failure *code_point is
// U+FFFD.
bool ReadValidChar(const char* text, int32_t end, int32_t* index, uint32_t* code_point);
bool ReadValidChar(const char16_t* text, int32_t end, int32_t* index, uint32_t* code_point);

// Write the UTF-8 bytes of `code_point`, escaped or raw; nothing above U+10FFFF.
void AppendUtf8EscapedChar(uint32_t code_point, CanonOutput* output);
void AppendUtf8Char(uint32_t code_point, CanonOutput* output);

// Copies the ASCII bytes of any class in `classes` and escapes other ASCII bytes. Non-ASCII text is
// read as UTF-8 and written escaped, each invalid character as an escaped U+FFFD.
void AppendEscapedStringOfType(const char* text, int32_t length, uint8_t classes,
                               CanonOutput* output);

// Writes text that failed to canonicalize, so that it can still be shown safely: control
// characters, space and DEL escaped, other ASCII copied, the rest escaped as UTF-8.
void AppendInvalidText(const char* text, int32_t length, CanonOutput* output);
void AppendInvalidText(const char16_t* text, int32_t length, CanonOutput* output);

// Returns false when some character was invalid; each is written as U+FFFD.
bool ConvertUtf8ToUtf16(const char* text, int32_t length, CanonOutputW* output);

}  // namespace url

#endif  // URL_UTF_H_
