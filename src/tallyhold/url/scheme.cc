#include "url/scheme.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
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

  std::vector<std::string_view> standard_schemes_;
};

// Whether the first characters of `text` are those of `name`. Of a size known here, the
// comparison compiles to a load or two, with no call.
template <size_t N>
bool Spells(const char* text, const char (&name)[N]) {
  return std::memcmp(text, name, N - 1) == 0;
}

}  // namespace

bool EqualsLowerAscii(std::string_view text, std::string_view lower_case_name) {
  if (text.size() != lower_case_name.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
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
  // Told apart by length first, so that each name is one comparison of a known size.
  switch (length) {
    case 2:
      return Spells(scheme, "ws") ? 80 : -1;
    case 3:
      return Spells(scheme, "ftp") ? 21 : Spells(scheme, "wss") ? 443 : -1;
    case 4:
      return Spells(scheme, "http") ? 80 : -1;
    case 5:
      return Spells(scheme, "https") ? 443 : -1;
    case 6:
      return Spells(scheme, "gopher") ? 70 : -1;
    case 7:
      return Spells(scheme, "http-so") ? 80 : -1;
    case 8:
      return Spells(scheme, "https-so") ? 443 : -1;
    default:
      return -1;
  }
}

}  // namespace url
