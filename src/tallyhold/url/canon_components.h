#ifndef URL_CANON_COMPONENTS_H_
#define URL_CANON_COMPONENTS_H_

#include <cstdint>

#include "url/canon_output.h"
#include "url/component.h"

// Canonical forms of single URL components. Each reads its component from `text`, appends its
// canonical form with the separators that belong before or after it, and records where the
// component landed in `output`. A failure still writes a best-effort form, with the offending
// characters escaped. Safe on any thread.
namespace url {

// Lower case; fails for an empty scheme, one that does not start with a letter, or a character
// beyond letters, digits, '+', '-' and '.'. Writes the ':' after it.
bool CanonicalizeScheme(const char* text, const Component& scheme, CanonOutput* output,
                        Component* out_scheme);

// Escapes both parts, and writes the '@' after them. Writes nothing when neither is non-empty.
bool CanonicalizeUserInfo(const char* username_text, const Component& username,
                          const char* password_text, const Component& password, CanonOutput* output,
                          Component* out_username, Component* out_password);

// Drops an absent port and the scheme's default port; fails for a port that is no number up to
// 65535, which it writes as given.
bool CanonicalizePort(const char* text, const Component& port, int32_t default_port,
                      CanonOutput* output, Component* out_port);

// Escapes what is not allowed in a query; never fails.
void CanonicalizeQuery(const char* text, const Component& query, CanonOutput* output,
                       Component* out_query);

// Drops NUL and escapes other control characters; never fails.
void CanonicalizeRef(const char* text, const Component& ref, CanonOutput* output,
                     Component* out_ref);

// A path, query or ref of a URL without an authority, after its `separator` (none when 0). Copies
// printable ASCII and escapes the rest as UTF-8; fails for invalid UTF-8 or a noncharacter.
bool CanonicalizePathUrlComponent(const char* text, const Component& component, char separator,
                                  CanonOutput* output, Component* out_component);

// The path of a mailto URL: escapes space, control characters, non-ASCII and " < > ` { | }.
bool CanonicalizeMailtoPath(const char* text, const Component& path, CanonOutput* output,
                            Component* out_path);

}  // namespace url

#endif  // URL_CANON_COMPONENTS_H_
