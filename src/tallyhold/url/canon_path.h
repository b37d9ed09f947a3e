#ifndef URL_CANON_PATH_H_
#define URL_CANON_PATH_H_

#include "url/canon_output.h"
#include "url/component.h"

namespace url {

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
