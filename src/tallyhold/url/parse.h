#ifndef URL_PARSE_H_
#define URL_PARSE_H_

#include <cstdint>

#include "url/component.h"

// Splitting of URL texts into components. The parsers change and check no character beyond what
// the splitting needs; canonicalization does the rest. All offsets index the given text; a
// component that a parser does not find stays absent. Safe on any thread.
namespace url {

inline constexpr int32_t kPortUnspecified = -1;
inline constexpr int32_t kPortInvalid = -2;
// The digits of the largest port, 65535, after leading zeros.
inline constexpr int32_t kMaxPortDigits = 5;

// Finds the scheme that runs, after leading space and control characters, to the first ':'.
bool ExtractScheme(const char* text, int32_t length, Component* scheme);

// A URL with an authority: scheme, user information, host, port, path, query and ref.
void ParseStandardUrl(const char* text, int32_t length, UrlComponents* parsed);

// The authority and path of a standard URL, from `begin` (just after the scheme's ':') to `end`.
void ParseAfterScheme(const char* text, int32_t end, int32_t begin, UrlComponents* parsed);

void ParseAuthority(const char* text, const Component& authority, Component* username,
                    Component* password, Component* host, Component* port);

// Path, query and ref of the text in `range`; all absent when the range is.
void ParsePathPart(const char* text, const Component& range, Component* path, Component* query,
                   Component* ref);

// A URL without an authority, such as "javascript:..."; `trim_end` removes trailing space and
// control characters too.
void ParsePathUrl(const char* text, int32_t length, bool trim_end, UrlComponents* parsed);

// A mailto URL: scheme, path and a query that runs to the end; it has no ref.
void ParseMailtoUrl(const char* text, int32_t length, UrlComponents* parsed);

// A file URL or a Windows path ("C:\dir", "\\server\share").
void ParseFileUrl(const char* text, int32_t length, UrlComponents* parsed);

// A filesystem URL, whose inner URL becomes the inner components.
void ParseFileSystemUrl(const char* text, int32_t length, UrlComponents* parsed);

// The port number 0-65535, kPortUnspecified for an absent or empty port, or kPortInvalid.
int32_t ParsePort(const char* text, const Component& port);

}  // namespace url

#endif  // URL_PARSE_H_
