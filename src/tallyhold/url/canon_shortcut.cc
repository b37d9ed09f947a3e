#include "url/canon_shortcut.h"

#include <array>
#include <cstdint>

#include "url/canon_host.h"
#include "url/canon_output.h"
#include "url/canon_path.h"
#include "url/char_classes.h"
#include "url/component.h"
#include "url/scheme.h"

namespace url {
namespace {

constexpr int32_t kMaxPort = 65535;

// Classes of the characters that the rules copy unchanged in each place, as bits of kCopied.
enum CopiedIn : uint8_t {
  kSchemeCopied = 1,  // Lower-case letters, digits, '+', '-' and '.'.
  kHostCopied = 2,    // What the host rules write as itself, but what ends a host or an address.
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
    // ':' starts the port, and brackets hold an IPv6 address, which has a form of its own.
    const bool host_delimiter = c == ':' || c == '[' || c == ']';
    // The host table marks what it refuses with 0 and what it escapes with 1, so NUL would pass
    // for a character written as itself.
    const bool host_marker = c == kHostNotAllowed || c == kHostEscaped;
    if (lower || digit || c == '+' || c == '-' || c == '.') copied[c] |= kSchemeCopied;
    if (kHostChars[c] == c && !host_delimiter && !host_marker) copied[c] |= kHostCopied;
    if ((kPathChars[c] & kPathSpecial) == 0) copied[c] |= kPathCopied;
    if (IsCharOfType(c, kQueryChar)) copied[c] |= kQueryCopied;
    if (c >= 0x20) copied[c] |= kRefCopied;
    if (digit) copied[c] |= kDigit;
  }
  return copied;
}

constexpr std::array<uint8_t, 256> kCopied = MakeCopied();

uint8_t ClassesOf(char c) { return kCopied[static_cast<uint8_t>(c)]; }

bool Is(char c, uint8_t classes) { return (ClassesOf(c) & classes) != 0; }

// Returns the end of the run of characters of the one class `copied_in` that starts at `i`. Four
// characters are looked up before one branch, as an endpoint's runs are long. Inline, since a call
// costs about as much as a short run.
inline int32_t SkipCopied(const char* text, int32_t i, int32_t length, CopiedIn copied_in) {
  while (length - i >= 4 && (ClassesOf(text[i]) & ClassesOf(text[i + 1]) & ClassesOf(text[i + 2]) &
                             ClassesOf(text[i + 3]) & copied_in) != 0) {
    i += 4;
  }
  while (i < length && Is(text[i], copied_in)) ++i;
  return i;
}

bool IsLowerAlpha(char c) { return c >= 'a' && c <= 'z'; }

// Returns the end of the scheme, or -1. Every scheme with a default port is a standard one, and
// neither file nor filesystem, which have rules of their own.
int32_t ScanScheme(const char* text, int32_t length, int32_t* default_port) {
  if (length == 0 || !IsLowerAlpha(text[0])) return -1;
  const int32_t i = SkipCopied(text, 1, length, kSchemeCopied);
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

// Returns the end of the port that starts at `begin` when it is written as canonicalization
// writes it: a number without leading zeros, up to 65535, that is not the scheme's default.
// Otherwise -1.
int32_t ScanCanonicalPort(const char* text, int32_t begin, int32_t length, int32_t default_port) {
  if (begin >= length || text[begin] == '0') return -1;
  int32_t value = 0;
  int32_t i = begin;
  // Refusing a value as soon as it is too large also keeps it from overflowing.
  for (; i < length && Is(text[i], kDigit); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kMaxPort) return -1;
  }
  return i == begin || value == default_port ? -1 : i;
}

}  // namespace

bool ParseIfCanonical(const char* text, int32_t length, UrlComponents* out_parsed) {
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
  i = SkipCopied(text, i, length, kHostCopied);
  parsed.host = MakeRange(host_begin, i);
  if (!parsed.host.is_nonempty() || CouldBeIPv4(text, parsed.host)) return false;
  if (i < length && text[i] == ':') {
    const int32_t port_begin = ++i;
    i = ScanCanonicalPort(text, port_begin, length, default_port);
    if (i < 0) return false;
    parsed.port = MakeRange(port_begin, i);
  }

  // A path must be there, as canonicalization always writes one after an authority.
  if (i >= length || text[i] != '/') return false;
  const int32_t path_begin = i;
  for (;;) {
    i = SkipCopied(text, i, length, kPathCopied);
    // A dot that starts a segment could be a "." or ".." segment.
    if (i == length || text[i] != '.' || text[i - 1] == '/') break;
    ++i;
  }
  parsed.path = MakeRange(path_begin, i);

  if (i < length && text[i] == '?') {
    const int32_t query_begin = ++i;
    i = SkipCopied(text, i, length, kQueryCopied);  // The query class has no '#'.
    parsed.query = MakeRange(query_begin, i);
  }
  if (i < length && text[i] == '#') {
    const int32_t ref_begin = ++i;
    i = SkipCopied(text, i, length, kRefCopied);
    // Trailing spaces would be trimmed.
    if (text[length - 1] == ' ') return false;
    parsed.ref = MakeRange(ref_begin, i);
  }
  if (i < length) return false;

  out_parsed->scheme = parsed.scheme;
  out_parsed->username.reset();
  out_parsed->password.reset();
  out_parsed->host = parsed.host;
  out_parsed->port = parsed.port;
  out_parsed->path = parsed.path;
  out_parsed->query = parsed.query;
  out_parsed->ref = parsed.ref;
  out_parsed->inner.reset();
  return true;
}

bool CopyIfCanonical(const char* text, int32_t length, CanonOutput* output,
                     UrlComponents* out_parsed) {
  if (!ParseIfCanonical(text, length, out_parsed)) return false;
  const int32_t offset = output->length();
  output->Append(text, length);
  for (Component* component : {&out_parsed->scheme, &out_parsed->host, &out_parsed->port,
                               &out_parsed->path, &out_parsed->query, &out_parsed->ref}) {
    if (component->is_present()) component->begin += offset;
  }
  return true;
}

}  // namespace url
