#ifndef URL_URL_IDNA_ICU_H_
#define URL_URL_IDNA_ICU_H_

#include <cstdint>

#include "url/canon_output.h"

namespace url {

// Converts a host name with non-ASCII characters to its ASCII form, as UTS 46 with transitional
// processing and the bidirectional rule defines it: labels in Punycode with the prefix "xn--".
// Returns false for a name that the rules refuse, or when the conversion data cannot be loaded;
// on success `output` holds the ASCII name and nothing else. Safe on any thread.
bool IDNToASCII(const char16_t* host, int32_t length, CanonOutputW* output);

}  // namespace url

#endif  // URL_URL_IDNA_ICU_H_
