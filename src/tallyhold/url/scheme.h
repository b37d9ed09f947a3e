#ifndef URL_SCHEME_H_
#define URL_SCHEME_H_

#include <cstdint>
#include <string_view>

#include "url/component.h"

namespace url {

// Whether `text`, with 'A'-'Z' taken as 'a'-'z', is `lower_case_name`.
bool EqualsLowerAscii(std::string_view text, std::string_view lower_case_name);

// Whether the scheme in `text` is `lower_case_name`, in any case; an absent or empty scheme equals
// only the empty name.
bool CompareSchemeComponent(const char* text, const Component& scheme,
                            std::string_view lower_case_name);

// Whether the scheme, in any case, is one of the schemes that have an authority: http, https, file,
// ftp, gopher, ws, wss, filesystem, quic-transport, http-so and https-so. Safe on any thread.
bool IsStandardScheme(const char* text, const Component& scheme);

// The port that a canonical (lower-case) scheme implies, or -1 when it implies none.
int32_t SchemeDefaultPort(const char* scheme, int32_t length);

}  // namespace url

#endif  // URL_SCHEME_H_
