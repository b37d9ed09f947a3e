/*
 * Decodes UTF-8 and UTF-16 one character at a time and writes characters out as raw or escaped
 * UTF-8, or as UTF-16. The readers leave *index on the last unit they consumed, so the ++i of the
 * calling loop moves on to the next character. The loops here read through ReadValidChar, which
 * turns each failure into U+FFFD, so bad input is replaced and not dropped.
 */
#include "url/utf.h"

#include <cstdint>
#include <type_traits>

#include "url/canon_output.h"
#include "url/char_classes.h"

namespace url {
namespace {

template <typename CHAR>
void AppendInvalidTextOf(const CHAR* text, int32_t length, CanonOutput* output) {
  for (int32_t i = 0; i < length; ++i) {
    // Where char is signed, a byte such as 0xE4 would be negative and pass the test for control
    // characters.
    const auto unit = static_cast<std::make_unsigned_t<CHAR>>(text[i]);
    if (unit <= 0x20 || unit == 0x7F) {
      AppendEscapedChar(static_cast<uint8_t>(unit), output);
    } else if (unit < 0x80) {
      output->push_back(static_cast<char>(unit));
    } else {
      uint32_t code_point;
      // The result can be ignored, since a failed read has already set code_point to U+FFFD.
      ReadValidChar(text, length, &i, &code_point);
      AppendUtf8EscapedChar(code_point, output);
    }
  }
}

// Returns the number of bytes, 0 above U+10FFFF.
int EncodeUtf8(uint32_t code_point, uint8_t bytes[4]) {
  if (code_point < 0x80) {
    bytes[0] = static_cast<uint8_t>(code_point);
    return 1;
  }
  // For U+00E9, 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
  if (code_point < 0x800) {
    bytes[0] = static_cast<uint8_t>(0xC0 | (code_point >> 6));
    bytes[1] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
    return 2;
  }
  // Surrogates are not filtered here: 0xD800 would be written as ED A0 80, which ReadUtf8Char
  // refuses.
  if (code_point < 0x10000) {
    bytes[0] = static_cast<uint8_t>(0xE0 | (code_point >> 12));
    bytes[1] = static_cast<uint8_t>(0x80 | ((code_point >> 6) & 0x3F));
    bytes[2] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
    return 3;
  }
  if (code_point <= 0x10FFFF) {
    bytes[0] = static_cast<uint8_t>(0xF0 | (code_point >> 18));
    bytes[1] = static_cast<uint8_t>(0x80 | ((code_point >> 12) & 0x3F));
    bytes[2] = static_cast<uint8_t>(0x80 | ((code_point >> 6) & 0x3F));
    bytes[3] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
    return 4;
  }
  // With a count of 0 the loops of both writers append nothing.
  return 0;
}

}  // namespace

bool ReadUtf8Char(const char* text, int32_t end, int32_t* index, uint32_t* code_point) {
  int32_t i = *index;
  const auto lead = static_cast<uint8_t>(text[i]);
  if (lead < 0x80) {
    *code_point = lead;
    return true;
  }
  // The bounds of the second byte depend on the lead byte; all later ones are 80-BF.
  int trail_bytes;
  uint32_t value;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail_bytes = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail_bytes = 2;
    value = lead & 0x0F;
    // After E0, a second byte below A0 would be an overlong form of a value under 0x800; after ED,
    // one above 9F would give a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail_bytes = 3;
    value = lead & 0x07;
    // Likewise F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  // Each accepted byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC. The outputs are
  // set only once the last byte is in.
  for (int k = 0; k < trail_bytes; ++k) {
    if (i + 1 >= end) break;
    const auto trail = static_cast<uint8_t>(text[i + 1]);
    // The refused byte is not consumed, so in C3 28 the "(" is read next as a character of its
    // own.
    if (trail < low || trail > high) break;
    value = (value << 6) | (trail & 0x3F);
    ++i;
    low = 0x80;
    high = 0xBF;
    if (k == trail_bytes - 1) {
      *index = i;
      *code_point = value;
      return true;
    }
  }
  *index = i;
  return false;
}

bool ReadUtf16Char(const char16_t* text, int32_t end, int32_t* index, uint32_t* code_point) {
  const int32_t i = *index;
  const char16_t unit = text[i];
  if (unit < 0xD800 || unit > 0xDFFF) {
    *code_point = unit;
    return true;
  }
  // The bound is tested before the next unit is read. A failure leaves *index alone, so the unit
  // after a lone surrogate is still read by itself. The pair D83D DE00 gives 0x10000 + 0xF400 +
  // 0x200 = 0x1F600.
  if (unit > 0xDBFF || i + 1 >= end || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
  *code_point = 0x10000 + ((unit - 0xD800u) << 10) + (text[i + 1] - 0xDC00u);
  *index = i + 1;
  return true;
}

bool ReadValidChar(const char* text, int32_t end, int32_t* index, uint32_t* code_point) {
  // A noncharacter has already moved *index to its end, so EF BF BE becomes a single U+FFFD.
  if (ReadUtf8Char(text, end, index, code_point) && IsValidCodePoint(*code_point)) return true;
  *code_point = kUnicodeReplacementCharacter;
  return false;
}

bool ReadValidChar(const char16_t* text, int32_t end, int32_t* index, uint32_t* code_point) {
  if (ReadUtf16Char(text, end, index, code_point) && IsValidCodePoint(*code_point)) return true;
  *code_point = kUnicodeReplacementCharacter;
  return false;
}

void AppendUtf8EscapedChar(uint32_t code_point, CanonOutput* output) {
  uint8_t bytes[4];
  const int count = EncodeUtf8(code_point, bytes);
  for (int i = 0; i < count; ++i) AppendEscapedChar(bytes[i], output);
}

void AppendUtf8Char(uint32_t code_point, CanonOutput* output) {
  uint8_t bytes[4];
  const int count = EncodeUtf8(code_point, bytes);
  for (int i = 0; i < count; ++i) output->push_back(static_cast<char>(bytes[i]));
}

void AppendEscapedStringOfType(const char* text, int32_t length, uint8_t classes,
                               CanonOutput* output) {
  for (int32_t i = 0; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte >= 0x80) {
      uint32_t code_point;
      ReadValidChar(text, length, &i, &code_point);
      AppendUtf8EscapedChar(code_point, output);
    } else if (IsCharOfType(byte, classes)) {
      output->push_back(static_cast<char>(byte));
    } else {
      AppendEscapedChar(byte, output);
    }
  }
}

void AppendInvalidText(const char* text, int32_t length, CanonOutput* output) {
  AppendInvalidTextOf(text, length, output);
}

void AppendInvalidText(const char16_t* text, int32_t length, CanonOutput* output) {
  AppendInvalidTextOf(text, length, output);
}

bool ConvertUtf8ToUtf16(const char* text, int32_t length, CanonOutputW* output) {
  bool success = true;
  for (int32_t i = 0; i < length; ++i) {
    uint32_t code_point;
    // Conversion goes on after a failure, so the output still covers the whole text.
    if (!ReadValidChar(text, length, &i, &code_point)) success = false;
    if (code_point < 0x10000) {
      output->push_back(static_cast<char16_t>(code_point));
    } else {
      // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give
      // DE00.
      output->push_back(static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)));
      output->push_back(static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF)));
    }
  }
  return success;
}

}  // namespace url
