/*
 * Compares URL schemes with fixed lower-case names and looks up what they imply. The checks that
 * ignore case go through EqualsLowerAscii, and the two that take a Component cut the scheme out of
 * the text first. The port lookup stands apart: it compares byte for byte, so the caller must have
 * lower-cased the scheme already.
 */
#include "url/scheme.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "url/component.h"

namespace url {
namespace {

// The schemes that are parsed with an authority. Built on first use, and kept for the process.
class SchemeRegistry {
 public:
  static const SchemeRegistry& Instance() {
    // The language guarantees one construction, which concurrent first callers wait for.
    static const SchemeRegistry* const registry = new SchemeRegistry();
    return *registry;
  }

  bool IsStandard(std::string_view scheme) const {
    for (std::string_view name : standard_schemes_) {
      if (EqualsLowerAscii(scheme, name)) return true;
    }
    return false;
  }

 private:
  SchemeRegistry()
      : standard_schemes_{"http", "https",      "file",           "ftp",     "gopher",  "ws",
                          "wss",  "filesystem", "quic-transport", "http-so", "https-so"} {}

  // The views point at string literals, which last as long as the registry does.
  std::vector<std::string_view> standard_schemes_;
};

struct DefaultPort {
  const char* scheme;
  int32_t port;
};

}  // namespace

bool EqualsLowerAscii(std::string_view text, std::string_view lower_case_name) {
  if (text.size() != lower_case_name.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Only the text is folded, so a capital letter in lower_case_name can never match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_case_name[i]) return false;
  }
  return true;
}

bool CompareSchemeComponent(const char* text, const Component& scheme,
                            std::string_view lower_case_name) {
  if (!scheme.is_nonempty()) return lower_case_name.empty();
  return EqualsLowerAscii(std::string_view(text + scheme.begin, scheme.len), lower_case_name);
}

bool IsStandardScheme(const char* text, const Component& scheme) {
  if (!scheme.is_nonempty()) return false;
  return SchemeRegistry::Instance().IsStandard(std::string_view(text + scheme.begin, scheme.len));
}

int32_t SchemeDefaultPort(const char* scheme, int32_t length) {
  DefaultPort candidate;
  // The length leaves one candidate, whose name has exactly that many characters, so the loop
  // below stays inside it. "file" picks http and fails on its first letter. A new scheme of a
  // length already in use needs a further test, as 'f' gives for length 3.
  switch (length) {
    case 2:
      candidate = {"ws", 80};
      break;
    case 3:
      candidate = scheme[0] == 'f' ? DefaultPort{"ftp", 21} : DefaultPort{"wss", 443};
      break;
    case 4:
      candidate = {"http", 80};
      break;
    case 5:
      candidate = {"https", 443};
      break;
    case 6:
      candidate = {"gopher", 70};
      break;
    case 7:
      candidate = {"http-so", 80};
      break;
    case 8:
      candidate = {"https-so", 443};
      break;
    default:
      return -1;
  }
  for (int32_t i = 0; i < length; ++i) {
    if (scheme[i] != candidate.scheme[i]) return -1;
  }
  return candidate.port;
}

}  // namespace url
