/*
 * Splits URL texts into offset ranges without copying characters. The parsers for whole URLs clear
 * the result, trim the text, take the scheme and split up the rest. A standard URL goes through
 * ParseAfterScheme, ParseAuthority and ParseServerInfo, while its path, query and ref are cut in
 * SplitPathQueryRef. ParseFileSystemUrl runs the file or standard parser on the text after its own
 * scheme and moves the offsets found there back to the full text.
 */
#include "url/parse.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "url/char_classes.h"
#include "url/component.h"
#include "url/scheme.h"

namespace url {
namespace {

constexpr int32_t kMaxPort = 65535;

// The cast keeps bytes from 0x80 up, negative where char is signed, from being trimmed as control
// characters.
bool ShouldTrim(char c) { return static_cast<uint8_t>(c) <= 0x20; }

void TrimUrl(const char* text, int32_t* begin, int32_t* end, bool trim_end = true) {
  while (*begin < *end && ShouldTrim(text[*begin])) ++*begin;
  if (trim_end) {
    while (*end > *begin && ShouldTrim(text[*end - 1])) --*end;
  }
}

int32_t CountSlashes(const char* text, int32_t begin, int32_t end) {
  int32_t count = 0;
  while (begin + count < end && IsSlash(text[begin + count])) ++count;
  return count;
}

// The offset of the first `c` in [begin, end), or `end`.
int32_t Find(const char* text, int32_t begin, int32_t end, char c) {
  while (begin < end && text[begin] != c) ++begin;
  return begin;
}

// The scheme runs to the first ':'. Returns where the rest starts: after that ':', or at `begin`
// when there is none and the scheme stays absent.
int32_t SplitScheme(const char* text, int32_t begin, int32_t end, Component* scheme) {
  const int32_t colon = Find(text, begin, end, ':');
  if (colon == end) return begin;
  *scheme = MakeRange(begin, colon);
  return colon + 1;
}

// `at` may lie at or past `end`; the bound is tested before the text is read.
bool IsDriveSpec(const char* text, int32_t at, int32_t end) {
  return at + 1 < end && IsAsciiAlpha(text[at]) && (text[at + 1] == ':' || text[at + 1] == '|');
}

// The part after the first '#' is the ref, the part after the first '?' before it the query.
void SplitPathQueryRef(const char* text, int32_t begin, int32_t end, Component* path,
                       Component* query, Component* ref) {
  // The '#' is found first, so a '?' behind it stays in the ref: "a?b#c?d" gives path "a", query
  // "b" and ref "c?d". An empty path becomes absent, but a query or ref after its mark is present
  // even when empty.
  const int32_t hash = Find(text, begin, end, '#');
  const int32_t question = Find(text, begin, hash, '?');
  *ref = hash < end ? MakeRange(hash + 1, end) : Component();
  *query = question < hash ? MakeRange(question + 1, hash) : Component();
  *path = question > begin ? MakeRange(begin, question) : Component();
}

void ShiftComponent(int32_t offset, Component* component) {
  // An absent component keeps begin 0, which operator== compares too.
  if (component->is_present()) component->begin += offset;
}

void ShiftComponents(int32_t offset, UrlComponents* parsed) {
  for (Component* component : {&parsed->scheme, &parsed->username, &parsed->password, &parsed->host,
                               &parsed->port, &parsed->path, &parsed->query, &parsed->ref}) {
    ShiftComponent(offset, component);
  }
}

void ParseServerInfo(const char* text, const Component& server, Component* host, Component* port) {
  if (server.len == 0) {
    host->reset();
    port->reset();
    return;
  }
  // An IPv6 literal has colons of its own: only one after its closing bracket separates a port.
  int32_t separator = -1;
  int32_t search_from = server.begin;
  if (text[server.begin] == '[') {
    // Without a closing bracket this stays -1, no port is searched for, and all of "[1:2" becomes
    // the host.
    search_from = -1;
    for (int32_t i = server.end() - 1; i >= server.begin; --i) {
      if (text[i] == ']') {
        search_from = i + 1;
        break;
      }
    }
  }
  if (search_from >= 0) {
    for (int32_t i = server.end() - 1; i >= search_from; --i) {
      if (text[i] == ':') {
        separator = i;
        break;
      }
    }
  }
  // No separator means an absent port, while "host:" gives an empty one.
  if (separator < 0) {
    *host = server;
    port->reset();
    return;
  }
  *host = separator > server.begin ? MakeRange(server.begin, separator) : Component();
  *port = MakeRange(separator + 1, server.end());
}

}  // namespace

bool ExtractScheme(const char* text, int32_t length, Component* scheme) {
  int32_t begin = 0;
  while (begin < length && ShouldTrim(text[begin])) ++begin;
  if (begin == length) return false;
  const int32_t colon = Find(text, begin, length, ':');
  if (colon == length) return false;
  *scheme = MakeRange(begin, colon);
  return true;
}

void ParseStandardUrl(const char* text, int32_t length, UrlComponents* parsed) {
  // Clearing first matters when `parsed` is reused, because SplitScheme leaves the scheme
  // untouched when it finds no ':'.
  parsed->Clear();
  int32_t begin = 0;
  int32_t end = length;
  TrimUrl(text, &begin, &end);
  ParseAfterScheme(text, end, SplitScheme(text, begin, end, &parsed->scheme), parsed);
}

void ParseAfterScheme(const char* text, int32_t end, int32_t begin, UrlComponents* parsed) {
  const int32_t authority_begin = begin + CountSlashes(text, begin, end);
  int32_t authority_end = authority_begin;
  while (authority_end < end) {
    const char c = text[authority_end];
    if (IsSlash(c) || c == '?' || c == '#') break;
    ++authority_end;
  }
  ParseAuthority(text, MakeRange(authority_begin, authority_end), &parsed->username,
                 &parsed->password, &parsed->host, &parsed->port);
  // The range starts at the delimiter itself, so the path keeps its leading slash and the split
  // sees a '?' or '#'.
  if (authority_end < end) {
    ParsePathPart(text, MakeRange(authority_end, end), &parsed->path, &parsed->query, &parsed->ref);
  } else {
    parsed->path.reset();
    parsed->query.reset();
    parsed->ref.reset();
  }
}

void ParseAuthority(const char* text, const Component& authority, Component* username,
                    Component* password, Component* host, Component* port) {
  username->reset();
  password->reset();
  host->reset();
  port->reset();
  if (authority.len <= 0) return;

  int32_t at = -1;
  // The last '@' ends the user information, and the first ':' within it ends the username.
  // "u:p@w@host" gives username "u", password "p@w" and host "host".
  for (int32_t i = authority.end() - 1; i >= authority.begin; --i) {
    if (text[i] == '@') {
      at = i;
      break;
    }
  }
  if (at < 0) {
    ParseServerInfo(text, authority, host, port);
    return;
  }
  const int32_t colon = Find(text, authority.begin, at, ':');
  *username = MakeRange(authority.begin, colon);
  if (colon < at) *password = MakeRange(colon + 1, at);
  ParseServerInfo(text, MakeRange(at + 1, authority.end()), host, port);
}

void ParsePathPart(const char* text, const Component& range, Component* path, Component* query,
                   Component* ref) {
  if (!range.is_present()) {
    path->reset();
    query->reset();
    ref->reset();
    return;
  }
  SplitPathQueryRef(text, range.begin, range.end(), path, query, ref);
}

void ParsePathUrl(const char* text, int32_t length, bool trim_end, UrlComponents* parsed) {
  parsed->Clear();
  int32_t begin = 0;
  int32_t end = length;
  TrimUrl(text, &begin, &end, trim_end);
  if (begin == end) return;
  const int32_t rest = SplitScheme(text, begin, end, &parsed->scheme);
  if (rest == end) return;
  SplitPathQueryRef(text, rest, end, &parsed->path, &parsed->query, &parsed->ref);
}

void ParseMailtoUrl(const char* text, int32_t length, UrlComponents* parsed) {
  parsed->Clear();
  int32_t begin = 0;
  int32_t end = length;
  TrimUrl(text, &begin, &end);
  if (begin == end) return;
  const int32_t rest = SplitScheme(text, begin, end, &parsed->scheme);
  const int32_t question = Find(text, rest, end, '?');
  // In "mailto:?x" the '?' is at `rest`, so the path stays absent.
  if (question > rest) parsed->path = MakeRange(rest, question);
  if (question < end) parsed->query = MakeRange(question + 1, end);
}

void ParseFileUrl(const char* text, int32_t length, UrlComponents* parsed) {
  parsed->Clear();
  int32_t begin = 0;
  int32_t end = length;
  TrimUrl(text, &begin, &end);

  const int32_t leading_slashes = CountSlashes(text, begin, end);
  int32_t after_scheme = begin;
  // The drive test comes before the scheme search, or "C:\dir" would yield a scheme "C". Slashes
  // before a drive are dropped, so "/C|/f" has the path "C|/f".
  if (IsDriveSpec(text, begin + leading_slashes, end)) {
    after_scheme = begin + leading_slashes;
  } else if (leading_slashes == 0) {
    Component scheme;
    if (ExtractScheme(text + begin, end - begin, &scheme)) {
      // ExtractScheme counted from `begin`, so the offsets are moved back to the whole text.
      parsed->scheme = MakeRange(scheme.begin + begin, scheme.end() + begin);
      after_scheme = parsed->scheme.end() + 1;
    }
  }
  if (after_scheme == end) return;

  const int32_t slashes = CountSlashes(text, after_scheme, end);
  if (slashes == 3 || IsDriveSpec(text, after_scheme + slashes, end)) {
    // A local file: the path keeps the last of the slashes.
    const int32_t path_begin = slashes > 0 ? after_scheme + slashes - 1 : after_scheme;
    ParsePathPart(text, MakeRange(path_begin, end), &parsed->path, &parsed->query, &parsed->ref);
    return;
  }

  const int32_t host_begin = after_scheme + slashes;
  int32_t next_slash = host_begin;
  while (next_slash < end && !IsSlash(text[next_slash])) ++next_slash;
  if (next_slash == end) {
    if (host_begin < end) parsed->host = MakeRange(host_begin, end);
    return;
  }
  if (!IsDriveSpec(text, next_slash + 1, end) && next_slash > host_begin) {
    parsed->host = MakeRange(host_begin, next_slash);
  }
  ParsePathPart(text, MakeRange(next_slash, end), &parsed->path, &parsed->query, &parsed->ref);
}

void ParseFileSystemUrl(const char* text, int32_t length, UrlComponents* parsed) {
  parsed->Clear();
  int32_t begin = 0;
  int32_t end = length;
  TrimUrl(text, &begin, &end);
  if (begin == end) return;
  const int32_t colon = Find(text, begin, end, ':');
  if (colon == end) return;
  parsed->scheme = MakeRange(begin, colon);
  const int32_t inner_begin = colon + 1;
  if (inner_begin == end) return;

  int32_t inner_scheme_begin = inner_begin;
  while (inner_scheme_begin < end && ShouldTrim(text[inner_scheme_begin])) ++inner_scheme_begin;
  const int32_t inner_colon = Find(text, inner_scheme_begin, end, ':');
  // At least one character must follow the ':' of the inner scheme; the test also covers a missing
  // ':'.
  if (inner_colon >= end - 1) return;
  const Component inner_scheme = MakeRange(inner_scheme_begin, inner_colon);

  UrlComponents inner;
  if (CompareSchemeComponent(text, inner_scheme, "file")) {
    ParseFileUrl(text + inner_begin, end - inner_begin, &inner);
  } else if (CompareSchemeComponent(text, inner_scheme, "filesystem") ||
             !IsStandardScheme(text, inner_scheme)) {
    return;
  } else {
    ParseStandardUrl(text + inner_begin, end - inner_begin, &inner);
  }
  ShiftComponents(inner_begin, &inner);

  // The query and the ref belong to the outer URL.
  parsed->query = inner.query;
  parsed->ref = inner.ref;
  inner.query.reset();
  inner.ref.reset();

  // The first segment of the inner path names the storage type; the rest is the outer path.
  if (inner.scheme.is_present() && inner.path.is_present() && inner.inner == nullptr &&
      IsSlash(text[inner.path.begin])) {
    const int32_t inner_path_end = inner.path.end();
    int32_t next_slash = inner.path.begin + 1;
    while (next_slash < inner_path_end && !IsSlash(text[next_slash])) ++next_slash;
    // With no second slash both offsets are equal, and the outer path is present and empty.
    parsed->path = MakeRange(next_slash, inner_path_end);
    inner.path = MakeRange(inner.path.begin, next_slash);
  }
  parsed->inner = std::make_unique<UrlComponents>(std::move(inner));
}

int32_t ParsePort(const char* text, const Component& port) {
  if (!port.is_nonempty()) return kPortUnspecified;
  int32_t i = port.begin;
  const int32_t end = port.end();
  while (i < end && text[i] == '0') ++i;
  if (i == end) return 0;
  // At most five digits reach the loop, so the value stays within 99999 and cannot overflow.
  if (end - i > kMaxPortDigits) return kPortInvalid;
  int32_t value = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return kPortInvalid;
    value = value * 10 + (text[i] - '0');
  }
  return value <= kMaxPort ? value : kPortInvalid;
}

}  // namespace url
