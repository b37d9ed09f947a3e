/*
 * Turns host text into its one canonical form in stages. CanonicalizeHost sends plain ASCII
 * straight to the per-character pass, and hosts with '%' or non-ASCII bytes through
 * CanonicalizeComplexHost, which unescapes first and hands what is still non-ASCII to
 * CanonicalizeIdnHost as UTF-16. A name that passes is then tried as an IP address. The stages use
 * the output as working space, so one that replaces an earlier form first cuts the output back to
 * where the host began.
 */
#include "url/canon_host.h"

#include <array>
#include <cstdint>
#include <type_traits>

#include "url/canon_output.h"
#include "url/char_classes.h"
#include "url/component.h"
#include "url/ip_address.h"
#include "url/url_idna_icu.h"
#include "url/utf.h"

namespace url {
namespace {

// Inline sizes, not limits: a longer text moves the buffer to the heap.
constexpr int kTemporaryHostSize = 1024;
constexpr int kIPAddressSize = 64;

template <typename CHAR, typename OUTCHAR>
bool DoSimpleHost(const CHAR* host, int32_t length, CanonOutputT<OUTCHAR>* output,
                  bool* has_non_ascii) {
  bool success = true;
  for (int32_t i = 0; i < length; ++i) {
    // Going through the unsigned type keeps a byte such as 0xC3 at 195 where char is signed, so it
    // takes the non-ASCII branch and does not index kHostChars.
    uint32_t c = static_cast<std::make_unsigned_t<CHAR>>(host[i]);
    if (c == '%') {
      uint8_t decoded;
      if (!DecodeEscaped(host, &i, length, &decoded)) {
        AppendEscapedChar('%', output);
        success = false;
        continue;
      }
      // A decoded character meets the same checks as a raw one: "%43" gives 'C' and is written as
      // 'c', while "%2F" gives '/', which is refused and escaped again.
      c = decoded;
    }
    if (c >= 0x80) {
      output->push_back(static_cast<OUTCHAR>(c));
      *has_non_ascii = true;
      continue;
    }
    const char replacement = kHostChars[c];
    if (replacement == kHostNotAllowed) {
      AppendEscapedChar(static_cast<uint8_t>(c), output);
      success = false;
    } else if (replacement == kHostEscaped) {
      AppendEscapedChar(static_cast<uint8_t>(c), output);
    } else {
      output->push_back(static_cast<OUTCHAR>(replacement));
    }
  }
  return success;
}

}  // namespace

bool CanonicalizeSimpleHost(const char* host, int32_t length, CanonOutput* output,
                            bool* has_non_ascii) {
  return DoSimpleHost(host, length, output, has_non_ascii);
}

bool CanonicalizeSimpleHost(const char16_t* host, int32_t length, CanonOutput* output,
                            bool* has_non_ascii) {
  return DoSimpleHost(host, length, output, has_non_ascii);
}

bool CanonicalizeSimpleHost(const char16_t* host, int32_t length, CanonOutputW* output,
                            bool* has_non_ascii) {
  return DoSimpleHost(host, length, output, has_non_ascii);
}

bool CanonicalizeComplexHost(const char* host, int32_t length, bool has_escaped,
                             CanonOutput* output) {
  const int32_t begin = output->length();
  const char* utf8 = host;
  int32_t utf8_length = length;
  if (has_escaped) {
    bool decoded_non_ascii = false;
    if (!CanonicalizeSimpleHost(host, length, output, &decoded_non_ascii)) return false;
    if (!decoded_non_ascii) return true;
    // The unescaped bytes are the host from now on.
    utf8 = output->data() + begin;
    utf8_length = output->length() - begin;
  }

  // After unescaping, utf8 points into the output's own buffer, so nothing may be appended to the
  // output until these bytes are converted or copied.
  RawCanonOutputW<kTemporaryHostSize> utf16;
  if (ConvertUtf8ToUtf16(utf8, utf8_length, &utf16)) {
    output->set_length(begin);
    return CanonicalizeIdnHost(utf16.data(), utf16.length(), output);
  }
  RawCanonOutput<kTemporaryHostSize> copy;
  copy.Append(utf8, utf8_length);
  output->set_length(begin);
  AppendInvalidText(copy.data(), copy.length(), output);
  return false;
}

bool CanonicalizeIdnHost(const char16_t* host, int32_t length, CanonOutput* output) {
  RawCanonOutputW<kTemporaryHostSize> escaped;
  bool unused_non_ascii = false;
  // The result can be ignored: a refused character is left as an escape, and if that survives the
  // conversion, the second pass decodes and refuses it again.
  CanonicalizeSimpleHost(host, length, &escaped, &unused_non_ascii);

  RawCanonOutputW<kTemporaryHostSize> ascii;
  if (!IDNToASCII(escaped.data(), escaped.length(), &ascii)) {
    AppendInvalidText(host, length, output);
    return false;
  }
  const int32_t begin = output->length();
  bool has_non_ascii = false;
  const bool success = CanonicalizeSimpleHost(ascii.data(), ascii.length(), output, &has_non_ascii);
  // Narrowing to char loses the high byte of a UTF-16 unit, so the text just written is replaced
  // from the intact `ascii`.
  if (has_non_ascii) {
    output->set_length(begin);
    AppendInvalidText(ascii.data(), ascii.length(), output);
    return false;
  }
  return success;
}

bool CanonicalizeHost(const char* text, const Component& host, CanonOutput* output,
                      Component* out_host) {
  if (!host.is_nonempty()) {
    out_host->reset();
    return true;
  }
  bool has_non_ascii = false;
  bool has_escaped = false;
  for (int32_t i = host.begin; i < host.end(); ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c >= 0x80) has_non_ascii = true;
    if (c == '%') has_escaped = true;
  }

  out_host->begin = output->length();
  bool success;
  if (!has_non_ascii && !has_escaped) {
    bool unused_non_ascii = false;
    success = CanonicalizeSimpleHost(text + host.begin, host.len, output, &unused_non_ascii);
  } else {
    success = CanonicalizeComplexHost(text + host.begin, host.len, has_escaped, output);
  }
  // The address check reads the written form, not the input, so "%31%32%37.1" is seen as "127.1"
  // and becomes 127.0.0.1. The result goes to a separate buffer because its source is the output
  // itself.
  if (success) {
    const Component written = MakeRange(out_host->begin, output->length());
    RawCanonOutput<kIPAddressSize> address;
    HostFamily family;
    CanonicalizeIPAddress(output->data(), written, &address, &family);
    if (family == HostFamily::IPV4 || family == HostFamily::IPV6) {
      output->set_length(out_host->begin);
      output->Append(address.data(), address.length());
    } else if (family == HostFamily::BROKEN) {
      success = false;
    }
  }
  out_host->len = output->length() - out_host->begin;
  return success;
}

}  // namespace url
