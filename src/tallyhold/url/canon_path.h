#ifndef URL_CANON_PATH_H_
#define URL_CANON_PATH_H_

#include <array>
#include <cstdint>

#include "url/canon_output.h"
#include "url/char_classes.h"
#include "url/component.h"

namespace url {

// What the path rules do with each byte, as flags of kPathChars. A byte without kPathSpecial is
// copied as it stands.
enum PathCharFlags : uint8_t {
  kPathSpecial = 1,
  kPathEscape = 2,    // Written escaped.
  kPathUnescape = 4,  // Written as itself when it arrives escaped.
  kPathInvalid = 8,   // Makes the path fail.
};

namespace internal {

constexpr std::array<uint8_t, 256> MakePathChars() {
  std::array<uint8_t, 256> chars{};
  chars[0] = kPathSpecial | kPathInvalid;
  for (int c = 0x01; c <= 0x20; ++c) chars[c] = kPathSpecial | kPathEscape;
  for (int c = 0x7F; c <= 0xFF; ++c) chars[c] = kPathSpecial | kPathEscape;
  for (char c : {'"', '#', '%', '<', '>', '?', '\\', '^', '`', '{', '|', '}'}) {
    chars[static_cast<uint8_t>(c)] = kPathSpecial | kPathEscape;
  }
  for (int c = 0; c < 128; ++c) {
    if (IsAsciiAlpha(c) || (c >= '0' && c <= '9')) chars[c] = kPathUnescape;
  }
  for (char c : {'-', '_', '~'}) chars[static_cast<uint8_t>(c)] = kPathUnescape;
  chars['.'] = kPathSpecial;
  return chars;
}

}  // namespace internal

inline constexpr std::array<uint8_t, 256> kPathChars = internal::MakePathChars();

// Writes the path of a URL with an authority: it starts with '/', backslashes become '/', "." and
// ".." segments (also as %2e) are resolved, characters are escaped or unescaped by a fixed table.
// An absent or empty path becomes "/". Fails only for a raw or escaped NUL; the text is then
// still written. Safe on any thread.
bool CanonicalizePath(const char* text, const Component& path, CanonOutput* output,
                      Component* out_path);

// The same for a file URL, which also writes a leading drive letter as "/C:".
bool CanonicalizeFilePath(const char* text, const Component& path, CanonOutput* output,
                          Component* out_path);

}  // namespace url

#endif  // URL_CANON_PATH_H_
