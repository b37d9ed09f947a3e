#ifndef URL_CANON_H_
#define URL_CANON_H_

#include <cstdint>

#include "url/canon_output.h"
#include "url/component.h"

// Canonicalization of whole URLs: tab and line-break removal, Windows paths, the choice of the
// kind of URL by its scheme, and the canonical form of each component. A failure still writes a
// best-effort text with the offending parts escaped, and its components describe it. Safe on
// any thread.
namespace url {

// Which text each component is read from, so that replaced components come from their own.
struct ComponentSources {
  explicit ComponentSources(const char* text)
      : scheme(text),
        username(text),
        password(text),
        host(text),
        port(text),
        path(text),
        query(text),
        ref(text) {}

  const char* scheme;
  const char* username;
  const char* password;
  const char* host;
  const char* port;
  const char* path;
  const char* query;
  const char* ref;
};

// The components to replace in a canonical URL, each with its own source text. A component whose
// source is null is kept; one with a source and an absent component is removed.
class Replacements {
 public:
  struct Source {
    const char* text = nullptr;
    Component component;
  };

  void SetScheme(const char* text, const Component& component) { scheme = {text, component}; }
  void SetUsername(const char* text, const Component& component) { username = {text, component}; }
  void SetPassword(const char* text, const Component& component) { password = {text, component}; }
  void SetHost(const char* text, const Component& component) { host = {text, component}; }
  void SetPort(const char* text, const Component& component) { port = {text, component}; }
  void SetPath(const char* text, const Component& component) { path = {text, component}; }
  void SetQuery(const char* text, const Component& component) { query = {text, component}; }
  void SetRef(const char* text, const Component& component) { ref = {text, component}; }

  Source scheme;
  Source username;
  Source password;
  Source host;
  Source port;
  Source path;
  Source query;
  Source ref;
};

// Writes the canonical form of `text` and its components; returns whether it is a valid URL.
// `trim_path_end` removes trailing space and control characters from URLs without an authority.
// Nothing is written when no scheme can be found.
bool Canonicalize(const char* text, int32_t length, bool trim_path_end, CanonOutput* output,
                  UrlComponents* out_parsed);

// Canonicalize by the rules of each component alone, for a caller that has found with
// ParseIfCanonical (canon_shortcut.h) that the text is not canonical already.
bool CanonicalizeByRules(const char* text, int32_t length, bool trim_path_end, CanonOutput* output,
                         UrlComponents* out_parsed);

// Writes the canonical URL that `spec`, itself canonical with the components `parsed`, becomes
// with `replacements`.
bool ReplaceComponents(const char* spec, int32_t length, const UrlComponents& parsed,
                       const Replacements& replacements, CanonOutput* output,
                       UrlComponents* out_parsed);

// Returns `text` without its tabs, line feeds and carriage returns, copied into `buffer` when it
// has any. A "data:" URL keeps them.
const char* RemoveUrlWhitespace(const char* text, int32_t length, CanonOutput* buffer,
                                int32_t* out_length);

// One per kind of URL. `parsed` indexes the texts of `sources`.
bool CanonicalizeStandardUrl(const ComponentSources& sources, const UrlComponents& parsed,
                             CanonOutput* output, UrlComponents* out_parsed);
bool CanonicalizeFileUrl(const ComponentSources& sources, const UrlComponents& parsed,
                         CanonOutput* output, UrlComponents* out_parsed);
bool CanonicalizeMailtoUrl(const ComponentSources& sources, const UrlComponents& parsed,
                           CanonOutput* output, UrlComponents* out_parsed);
bool CanonicalizePathUrl(const ComponentSources& sources, const UrlComponents& parsed,
                         CanonOutput* output, UrlComponents* out_parsed);
// The inner components of `parsed` index `inner_text`.
bool CanonicalizeFileSystemUrl(const char* inner_text, const ComponentSources& sources,
                               const UrlComponents& parsed, CanonOutput* output,
                               UrlComponents* out_parsed);

}  // namespace url

#endif  // URL_CANON_H_
