#include "url/canon_shortcut.h"

#include <array>
#include <cstdint>

#include "url/canon_output.h"
#include "url/char_classes.h"
#include "url/component.h"
#include "url/parse.h"
#include "url/scheme.h"

namespace url {
namespace {

constexpr int32_t kMaxPortDigits = 5;
constexpr int32_t kMaxPort = 65535;

// Classes of the characters that the rules copy unchanged in each place, as bits of kCopied.
enum CopiedIn : uint8_t {
  kSchemeCopied = 1,  // Lower-case letters, digits, '+', '-' and '.'.
  kHostCopied = 2,    // Lower-case letters, digits, '-', '.' and '_'.
  kPathCopied = 4,    // What the path rules copy wherever it stands; '.' is not.
  kQueryCopied = 8,
  kRefCopied = 16,  // Printable ASCII, space and DEL.
  kDigit = 32,
};

constexpr std::array<uint8_t, 256> MakeCopied() {
  std::array<uint8_t, 256> copied{};
  for (int c = 0; c < 128; ++c) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    if (lower || digit || c == '+' || c == '-' || c == '.') copied[c] |= kSchemeCopied;
    if (lower || digit || c == '-' || c == '.' || c == '_') copied[c] |= kHostCopied;
    if (IsAsciiAlpha(c) || digit) copied[c] |= kPathCopied;
    if (IsCharOfType(c, kQueryChar)) copied[c] |= kQueryCopied;
    if (c >= 0x20) copied[c] |= kRefCopied;
    if (digit) copied[c] |= kDigit;
  }
  for (char c : {'!', '$', '&', '\'', '(', ')', '*', '+', ',', '-', '/', ':', ';', '=', '@', '[',
                 ']', '_', '~'}) {
    copied[static_cast<uint8_t>(c)] |= kPathCopied;
  }
  return copied;
}

constexpr std::array<uint8_t, 256> kCopied = MakeCopied();

bool Is(char c, uint8_t classes) { return (kCopied[static_cast<uint8_t>(c)] & classes) != 0; }

bool IsLowerAlpha(char c) { return c >= 'a' && c <= 'z'; }

// Returns the end of the scheme, or -1. Every scheme with a default port is a standard one, and
// neither file nor filesystem, which have rules of their own.
int32_t ScanScheme(const char* text, int32_t length, int32_t* default_port) {
  if (length == 0 || !IsLowerAlpha(text[0])) return -1;
  int32_t i = 1;
  while (i < length && Is(text[i], kSchemeCopied)) ++i;
  if (i >= length || text[i] != ':') return -1;
  *default_port = SchemeDefaultPort(text, i);
  return *default_port >= 0 ? i : -1;
}

// A host that might be read as an IPv4 address has its own canonical form.
bool CouldBeIPv4(const char* text, const Component& host) {
  for (int32_t i = host.begin; i < host.end(); ++i) {
    if (!IsCharOfType(text[i], kIPv4Char)) return false;
  }
  return true;
}

// Whether the port is written as canonicalization writes it: a number without leading zeros, up
// to 65535, that is not the scheme's default.
bool IsCanonicalPort(const char* text, const Component& port, int32_t default_port) {
  if (port.len == 0 || port.len > kMaxPortDigits || text[port.begin] == '0') return false;
  int32_t value = 0;
  for (int32_t i = port.begin; i < port.end(); ++i) value = value * 10 + (text[i] - '0');
  return value <= kMaxPort && value != default_port;
}

}  // namespace

bool CopyIfCanonical(const char* text, int32_t length, CanonOutput* output,
                     UrlComponents* out_parsed) {
  int32_t default_port;
  const int32_t scheme_end = ScanScheme(text, length, &default_port);
  if (scheme_end < 0) return false;
  // Only these can be found.
  struct {
    Component scheme, host, port, path, query, ref;
  } parsed;
  parsed.scheme = Component(0, scheme_end);

  int32_t i = scheme_end + 1;
  if (i + 2 >= length || text[i] != '/' || text[i + 1] != '/') return false;
  i += 2;

  const int32_t host_begin = i;
  while (i < length && Is(text[i], kHostCopied)) ++i;
  parsed.host = MakeRange(host_begin, i);
  if (!parsed.host.is_nonempty() || CouldBeIPv4(text, parsed.host)) return false;
  if (i < length && text[i] == ':') {
    const int32_t port_begin = ++i;
    while (i < length && Is(text[i], kDigit)) ++i;
    parsed.port = MakeRange(port_begin, i);
    if (!IsCanonicalPort(text, parsed.port, default_port)) return false;
  }

  // A path must be there, as canonicalization always writes one after an authority.
  if (i >= length || text[i] != '/') return false;
  const int32_t path_begin = i;
  for (;;) {
    while (i < length && Is(text[i], kPathCopied)) ++i;
    // A dot that starts a segment could be a "." or ".." segment.
    if (i == length || text[i] != '.' || text[i - 1] == '/') break;
    ++i;
  }
  parsed.path = MakeRange(path_begin, i);

  if (i < length && text[i] == '?') {
    const int32_t query_begin = ++i;
    while (i < length && Is(text[i], kQueryCopied)) ++i;  // The query class has no '#'.
    parsed.query = MakeRange(query_begin, i);
  }
  if (i < length && text[i] == '#') {
    const int32_t ref_begin = ++i;
    while (i < length && Is(text[i], kRefCopied)) ++i;
    // Trailing spaces would be trimmed.
    if (text[length - 1] == ' ') return false;
    parsed.ref = MakeRange(ref_begin, i);
  }
  if (i < length) return false;

  const int32_t offset = output->length();
  output->Append(text, length);
  const auto place = [offset](const Component& component) {
    return component.is_present() ? Component(component.begin + offset, component.len) : component;
  };
  out_parsed->scheme = place(parsed.scheme);
  out_parsed->username.reset();
  out_parsed->password.reset();
  out_parsed->host = place(parsed.host);
  out_parsed->port = place(parsed.port);
  out_parsed->path = place(parsed.path);
  out_parsed->query = place(parsed.query);
  out_parsed->ref = place(parsed.ref);
  out_parsed->inner.reset();
  return true;
}

}  // namespace url
