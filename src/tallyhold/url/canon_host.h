#ifndef URL_CANON_HOST_H_
#define URL_CANON_HOST_H_

#include <array>
#include <cstdint>

#include "url/canon_output.h"
#include "url/component.h"

// Canonical hosts: ASCII names unescaped where possible, lower-cased and checked against the
// characters that a host may have; names with non-ASCII characters converted to their ASCII form;
// IP addresses in their one canonical notation. Safe on any thread.
namespace url {

// What each ASCII character of a host becomes: the character written, or one of these two.
inline constexpr char kHostNotAllowed = 0;
inline constexpr char kHostEscaped = 1;

namespace internal {

constexpr std::array<char, 128> MakeHostChars() {
  std::array<char, 128> chars{};
  for (char c = 'a'; c <= 'z'; ++c) chars[c] = c;
  for (char c = 'A'; c <= 'Z'; ++c) chars[c] = static_cast<char>(c - 'A' + 'a');
  for (char c = '0'; c <= '9'; ++c) chars[c] = c;
  for (char c : {'+', '-', '.', ':', '[', ']', '_'}) chars[c] = c;
  for (char c : {' ', '!', '"', '#', '$', '&', '\'', '(', ')', '*', ',', '<', '=', '>', '@', '`',
                 '{', '|', '}'}) {
    chars[c] = kHostEscaped;
  }
  return chars;
}

}  // namespace internal

inline constexpr std::array<char, 128> kHostChars = internal::MakeHostChars();

// Writes the canonical host; an absent or empty host writes nothing and leaves `out_host` absent.
// Returns false for a host that cannot be one, which is written escaped.
bool CanonicalizeHost(const char* text, const Component& host, CanonOutput* output,
                      Component* out_host);

// Decodes escapes, lower-cases and checks each character; copies non-ASCII characters and says
// so in `has_non_ascii`. Returns false for a character that no host may have, or a lone '%'.
bool CanonicalizeSimpleHost(const char* host, int32_t length, CanonOutput* output,
                            bool* has_non_ascii);
bool CanonicalizeSimpleHost(const char16_t* host, int32_t length, CanonOutput* output,
                            bool* has_non_ascii);
bool CanonicalizeSimpleHost(const char16_t* host, int32_t length, CanonOutputW* output,
                            bool* has_non_ascii);

// A host with escapes or non-ASCII bytes.
bool CanonicalizeComplexHost(const char* host, int32_t length, bool has_escaped,
                             CanonOutput* output);

// A host of UTF-16 text, through internationalized-name conversion.
bool CanonicalizeIdnHost(const char16_t* host, int32_t length, CanonOutput* output);

}  // namespace url

#endif  // URL_CANON_HOST_H_
