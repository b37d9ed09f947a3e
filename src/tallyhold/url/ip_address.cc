/*
 * Reads IPv4 and IPv6 hosts into bytes, most significant first, and writes such bytes back in
 * canonical notation. CanonicalizeIPAddress tries IPv4, then bracketed IPv6, and finally tells a
 * plain name from a broken address. The IPv6 reader splits the text into pieces, checks that they
 * make up 16 bytes and fills the address; an IPv4 tail goes through the same reader as a whole
 * IPv4 host. Address bytes have meaning just when the reader succeeds, since a failing one may
 * have written some of them.
 */
#include "url/ip_address.h"

#include <algorithm>
#include <cstdint>

#include "url/canon_output.h"
#include "url/char_classes.h"
#include "url/component.h"

namespace url {
namespace {

constexpr int kMaxIPv4Components = 4;
constexpr int kMaxIPv6Pieces = 8;
constexpr int kMaxHexPieceDigits = 4;
// Sixteen digits fit in 64 bits even in base 16, so the sum cannot wrap. Seventeen without leading
// zeros are at least 8^16 = 2^48 even in base 8, so a longer number is past the IPv4 limit without
// being computed.
constexpr int kMaxComponentDigits = 16;
constexpr uint64_t kIPv4Limit = uint64_t{1} << 32;

// The number in one component. Returns NEUTRAL for a digit outside its base; `overflow` says
// that the number is 2^32 or more.
HostFamily IPv4ComponentToNumber(const char* text, const Component& component, uint64_t* number,
                                 bool* overflow) {
  int32_t i = component.begin;
  const int32_t end = component.end();
  int base = 10;
  uint8_t digit_class = kDecimalChar;
  // A lone "0" stays decimal. A longer text with a leading zero picks its base here, so "017" is
  // 15, "08" is no number, and "0x" has no digits left and counts as 0.
  if (component.len > 1 && text[i] == '0') {
    if (text[i + 1] == 'x' || text[i + 1] == 'X') {
      base = 16;
      digit_class = kHexChar;
      i += 2;
    } else {
      base = 8;
      digit_class = kOctalChar;
      i += 1;
    }
  }
  while (i < end && text[i] == '0') ++i;
  for (int32_t k = i; k < end; ++k) {
    if (!IsCharOfType(text[k], digit_class)) return HostFamily::NEUTRAL;
  }
  // The digits are checked first, so a long name is not taken for a large number. `number` stays
  // unset on this way out, and the caller has to look at `overflow` before using it.
  if (end - i > kMaxComponentDigits) {
    *overflow = true;
    return HostFamily::IPV4;
  }
  uint64_t value = 0;
  for (; i < end; ++i) value = value * base + HexCharToValue(text[i]);
  *number = value;
  *overflow = value >= kIPv4Limit;
  return HostFamily::IPV4;
}

struct IPv6Parts {
  Component pieces[kMaxIPv6Pieces];
  int num_pieces = 0;
  int contraction = -1;  // How many pieces come before the "::", or -1 without one.
  Component ipv4;
};

// Splits the text between the brackets, [begin, end), into pieces.
bool SplitIPv6(const char* text, int32_t begin, int32_t end, IPv6Parts* parts) {
  if (begin == end) return false;
  int32_t i = begin;
  if (text[i] == ':') {
    if (i + 1 >= end || text[i + 1] != ':') return false;
    parts->contraction = 0;
    i += 2;
    if (i == end) return true;
  }
  for (;;) {
    const int32_t piece_begin = i;
    while (i < end && IsHexChar(text[i])) ++i;
    if (i < end && text[i] != ':') {
      if (!IsCharOfType(text[i], kIPv4Char)) return false;
      parts->ipv4 = MakeRange(piece_begin, end);
      return true;
    }
    const int32_t length = i - piece_begin;
    // A zero length catches a third ':' in a row, and the count is checked before the array is
    // written.
    if (length == 0 || length > kMaxHexPieceDigits || parts->num_pieces == kMaxIPv6Pieces) {
      return false;
    }
    parts->pieces[parts->num_pieces++] = MakeRange(piece_begin, i);
    if (i == end) return true;
    ++i;  // The ':' after the piece.
    if (i == end) return false;
    if (text[i] == ':') {
      if (parts->contraction >= 0) return false;
      parts->contraction = parts->num_pieces;
      ++i;
      if (i == end) return true;
    }
  }
}

uint16_t HexPieceValue(const char* text, const Component& piece) {
  uint16_t value = 0;
  for (int32_t i = piece.begin; i < piece.end(); ++i) {
    value = static_cast<uint16_t>(value * 16 + HexCharToValue(text[i]));
  }
  return value;
}

void AppendHexPiece(uint16_t piece, CanonOutput* output) {
  constexpr char kLowerHex[] = "0123456789abcdef";
  bool started = false;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const int digit = (piece >> shift) & 0xF;
    // Leading zeros are skipped, but the last digit is written even when it is 0, so a zero piece
    // becomes "0".
    if (digit == 0 && !started && shift > 0) continue;
    started = true;
    output->push_back(kLowerHex[digit]);
  }
}

void AppendDecimalByte(uint8_t value, CanonOutput* output) {
  if (value >= 100) output->push_back(static_cast<char>('0' + value / 100));
  if (value >= 10) output->push_back(static_cast<char>('0' + value / 10 % 10));
  output->push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

HostFamily IPv4AddressToNumber(const char* text, const Component& host, uint8_t address[4],
                               int* num_components) {
  if (!host.is_nonempty()) return HostFamily::NEUTRAL;
  const int32_t end = host.end();
  for (int32_t i = host.begin; i < end; ++i) {
    if (!IsCharOfType(text[i], kIPv4Char)) return HostFamily::NEUTRAL;
  }

  Component components[kMaxIPv4Components];
  int count = 0;
  int32_t component_begin = host.begin;
  // The loop also visits `end`, which closes the last component as a '.' would. The empty check
  // comes before the count check, so the trailing '.' in "1.2.3.4." does not count as a fifth
  // component.
  for (int32_t i = host.begin; i <= end; ++i) {
    if (i < end && text[i] != '.') continue;
    const Component component = MakeRange(component_begin, i);
    component_begin = i + 1;
    if (component.len == 0) {
      if (i == end && count > 0) break;  // One trailing '.' is allowed.
      return HostFamily::NEUTRAL;
    }
    if (count == kMaxIPv4Components) return HostFamily::NEUTRAL;
    components[count++] = component;
  }

  // Every component must be a number before any of them can make the host broken.
  uint64_t numbers[kMaxIPv4Components];
  bool any_overflow = false;
  for (int k = 0; k < count; ++k) {
    bool overflow = false;
    if (IPv4ComponentToNumber(text, components[k], &numbers[k], &overflow) != HostFamily::IPV4) {
      return HostFamily::NEUTRAL;
    }
    any_overflow = any_overflow || overflow;
  }
  if (any_overflow) return HostFamily::BROKEN;

  for (int k = 0; k < count - 1; ++k) {
    if (numbers[k] > 0xFF) return HostFamily::BROKEN;
    address[k] = static_cast<uint8_t>(numbers[k]);
  }
  // The last number fills the bytes that the others leave. In "1.2.65535" the count is 3, so 2
  // bytes remain, 65535 >> 16 is 0, and the bytes become 1, 2, 255, 255. A single number has all 4
  // bytes and was already held below 2^32.
  const int remaining_bytes = kMaxIPv4Components + 1 - count;
  uint64_t last = numbers[count - 1];
  if (remaining_bytes < 4 && (last >> (8 * remaining_bytes)) != 0) return HostFamily::BROKEN;
  for (int k = 3; k >= count - 1; --k) {
    address[k] = static_cast<uint8_t>(last & 0xFF);
    last >>= 8;
  }
  *num_components = count;
  return HostFamily::IPV4;
}

bool IPv6AddressToNumber(const char* text, const Component& host, uint8_t address[16]) {
  // The length test comes first, so an absent host is rejected before the text is read.
  if (host.len < 3 || text[host.begin] != '[' || text[host.end() - 1] != ']') return false;
  IPv6Parts parts;
  if (!SplitIPv6(text, host.begin + 1, host.end() - 1, &parts)) return false;

  int bytes = parts.num_pieces * 2 + (parts.ipv4.is_present() ? 4 : 0);
  int contraction_bytes = 0;
  if (parts.contraction >= 0) {
    // A "::" stands for at least one zero piece. Seven pieces give 14 + 2 = 16 bytes, while eight
    // give 18 and are rejected below.
    contraction_bytes = std::max(16 - bytes, 2);
    bytes += contraction_bytes;
  }
  if (bytes != 16) return false;

  int written = 0;
  // One step past the last piece lets a "::" at the end be filled: for "1::" the step k = 1 writes
  // the 14 zero bytes.
  for (int k = 0; k <= parts.num_pieces; ++k) {
    if (k == parts.contraction) {
      std::fill_n(address + written, contraction_bytes, 0);
      written += contraction_bytes;
    }
    if (k == parts.num_pieces) break;
    const uint16_t value = HexPieceValue(text, parts.pieces[k]);
    address[written++] = static_cast<uint8_t>(value >> 8);
    address[written++] = static_cast<uint8_t>(value & 0xFF);
  }
  if (parts.ipv4.is_present()) {
    int ignored_components;
    // Here `written` is 12, because the 16 bytes counted above include 4 for this part.
    if (IPv4AddressToNumber(text, parts.ipv4, address + written, &ignored_components) !=
        HostFamily::IPV4) {
      return false;
    }
  }
  return true;
}

void AppendIPv4Address(const uint8_t address[4], CanonOutput* output) {
  for (int i = 0; i < 4; ++i) {
    if (i > 0) output->push_back('.');
    AppendDecimalByte(address[i], output);
  }
}

void AppendIPv6Address(const uint8_t address[16], CanonOutput* output) {
  uint16_t pieces[kMaxIPv6Pieces];
  for (int i = 0; i < kMaxIPv6Pieces; ++i) {
    const int high = 2 * i;
    pieces[i] = static_cast<uint16_t>(address[high] << 8 | address[high + 1]);
  }
  int run_begin = -1;
  int run_length = 1;  // Only a run of at least two pieces contracts.
  for (int i = 0; i < kMaxIPv6Pieces;) {
    int length = 0;
    while (i + length < kMaxIPv6Pieces && pieces[i + length] == 0) ++length;
    if (length > run_length) {
      run_begin = i;
      run_length = length;
    }
    i += std::max(length, 1);
  }

  bool need_separator = false;
  for (int i = 0; i < kMaxIPv6Pieces;) {
    if (i == run_begin) {
      output->push_back(':');
      output->push_back(':');
      i += run_length;
      need_separator = false;
      continue;
    }
    if (need_separator) output->push_back(':');
    AppendHexPiece(pieces[i], output);
    need_separator = true;
    ++i;
  }
}

void CanonicalizeIPAddress(const char* text, const Component& host, CanonOutput* output,
                           HostFamily* family) {
  uint8_t ipv4[4];
  int num_components;
  const HostFamily ipv4_family = IPv4AddressToNumber(text, host, ipv4, &num_components);
  if (ipv4_family == HostFamily::BROKEN) {
    *family = HostFamily::BROKEN;
    return;
  }
  if (ipv4_family == HostFamily::IPV4) {
    AppendIPv4Address(ipv4, output);
    *family = HostFamily::IPV4;
    return;
  }
  uint8_t ipv6[16];
  if (IPv6AddressToNumber(text, host, ipv6)) {
    output->push_back('[');
    AppendIPv6Address(ipv6, output);
    output->push_back(']');
    *family = HostFamily::IPV6;
    return;
  }
  *family = HostFamily::NEUTRAL;
  // A host with one of these characters that was not read as IPv6 is broken, not a name. Nothing
  // has been written to `output` on this path, so writing a name is left to the caller.
  for (int32_t i = host.begin; i < host.end(); ++i) {
    if (text[i] == ':' || text[i] == '[' || text[i] == ']') *family = HostFamily::BROKEN;
  }
}

}  // namespace url
