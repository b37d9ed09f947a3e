#ifndef URL_CANON_URL_H_
#define URL_CANON_URL_H_

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "url/canon.h"
#include "url/component.h"

namespace url {

// A URL in canonical form, with the places of its components in that text. A text that fails to
// canonicalize still makes a URL: is_valid() is then false, and spec() holds what canonicalization
// wrote (nothing when no scheme was found), with the offending parts escaped. The accessors answer
// from that text either way.
//
// An object is not thread-safe, but distinct objects may be used on any threads.
class CanonUrl {
 public:
  // A text longer than 2^30 bytes makes an empty, invalid URL.
  explicit CanonUrl(std::string_view text);

  // Takes `spec` and `components` as canonical, without checking them.
  CanonUrl(const char* spec, int32_t length, const UrlComponents& components, bool is_valid);

  CanonUrl(const CanonUrl& other);
  CanonUrl& operator=(const CanonUrl&) = delete;
  CanonUrl(CanonUrl&&) = default;
  CanonUrl& operator=(CanonUrl&&) = default;
  ~CanonUrl();

  bool is_valid() const { return is_valid_; }
  const UrlComponents& components() const { return components_; }
  // For a valid filesystem URL, the URL inside it; otherwise null.
  const CanonUrl* inner_url() const { return inner_.get(); }

  // Copies of the components' text; empty when a component is absent or empty.
  std::string scheme() const { return ComponentText(components_.scheme); }
  std::string host() const { return ComponentText(components_.host); }
  std::string path() const { return ComponentText(components_.path); }
  std::string query() const { return ComponentText(components_.query); }
  std::string ref() const { return ComponentText(components_.ref); }
  std::string spec() const { return spec_; }

  // The port that a connection uses: the explicit one, else the default of a standard scheme.
  // -1 when there is none, -2 when the explicit port is not a number up to 65535.
  int32_t EffectivePort() const;

  // A new URL with `replacements` applied, or an empty invalid URL when this one is invalid.
  CanonUrl WithReplacedComponents(const Replacements& replacements) const;

  // Replace this URL with one of another host or port.
  void SetHost(const std::string& host);
  void SetPort(int32_t port);

  friend std::ostream& operator<<(std::ostream& stream, const CanonUrl& url) {
    return stream << url.spec_;
  }

 private:
  CanonUrl() = default;

  std::string ComponentText(const Component& component) const;
  void MakeInnerUrl();

  std::string spec_;
  bool is_valid_ = false;
  UrlComponents components_;
  std::unique_ptr<CanonUrl> inner_;
};

// The URL of the text `text` points to, on the heap, as the network library holds its URLs.
std::unique_ptr<CanonUrl> MakeCanonUrl(const char* text, size_t length);

}  // namespace url

#endif  // URL_CANON_URL_H_
