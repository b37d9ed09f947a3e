#ifndef URL_CANON_SHORTCUT_H_
#define URL_CANON_SHORTCUT_H_

#include <cstdint>

#include "url/canon_output.h"
#include "url/component.h"

namespace url {

// Recognizes a URL of a scheme with a default port (http, https, ws, ...) that is already in
// canonical form, with no user information, a named host, and only characters that every rule
// copies unchanged, and copies it whole. This is what an upload's endpoint looks like, and the
// copy spares it the component-by-component rules. Returns false, writing nothing, for any text
// that needs those rules; the result is otherwise the one that they would give.
bool CopyIfCanonical(const char* text, int32_t length, CanonOutput* output,
                     UrlComponents* out_parsed);

}  // namespace url

#endif  // URL_CANON_SHORTCUT_H_
