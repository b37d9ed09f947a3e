#ifndef URL_IP_ADDRESS_H_
#define URL_IP_ADDRESS_H_

#include <cstdint>

#include "url/canon_output.h"
#include "url/component.h"

// IPv4 and IPv6 addresses in the notations that URL hosts accept, and their canonical notation.
// Safe on any thread.
namespace url {

enum class HostFamily {
  NEUTRAL = 0,  // A host name, or nothing decided.
  BROKEN = 1,   // Looks like an address, but is not a valid one.
  IPV4 = 2,
  IPV6 = 3,
};

// Reads an IPv4 address of one to four dot-separated numbers, each decimal, octal ("017") or
// hexadecimal ("0x7f"), the last filling the remaining bytes. NEUTRAL for what is no such
// address, BROKEN for one whose numbers do not fit.
HostFamily IPv4AddressToNumber(const char* text, const Component& host, uint8_t address[4],
                               int* num_components);

// Reads a bracketed IPv6 address, with at most one "::" and optionally an IPv4 address at the end.
bool IPv6AddressToNumber(const char* text, const Component& host, uint8_t address[16]);

// Dotted decimal.
void AppendIPv4Address(const uint8_t address[4], CanonOutput* output);

// Lower-case hexadecimal pieces without leading zeros, the first longest run of two or more zero
// pieces written as "::"; without brackets.
void AppendIPv6Address(const uint8_t address[16], CanonOutput* output);

// Writes the canonical notation of the host in `text` into `output` (the bracketed form for IPv6)
// when it is an address; `family` says which, or that it is a name (NEUTRAL) or broken.
void CanonicalizeIPAddress(const char* text, const Component& host, CanonOutput* output,
                           HostFamily* family);

}  // namespace url

#endif  // URL_IP_ADDRESS_H_
