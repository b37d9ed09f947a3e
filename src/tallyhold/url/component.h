#ifndef URL_COMPONENT_H_
#define URL_COMPONENT_H_

#include <cstdint>
#include <memory>

namespace url {

// The place of one URL component inside a text. The separators around a component (the ':' after a
// scheme, the '?' before a query, ...) are never part of it.
struct Component {
  constexpr Component() = default;
  constexpr Component(int32_t begin, int32_t len) : begin(begin), len(len) {}

  constexpr int32_t end() const { return begin + len; }
  constexpr bool is_present() const { return len != -1; }
  constexpr bool is_nonempty() const { return len > 0; }
  void reset() {
    begin = 0;
    len = -1;
  }

  bool operator==(const Component&) const = default;

  int32_t begin = 0;  // 0 when the component is absent.
  int32_t len = -1;   // -1: absent; 0: present and empty.
};

// The component from `begin` up to, not including, `end`.
constexpr Component MakeRange(int32_t begin, int32_t end) { return Component(begin, end - begin); }

// The components of one URL. Only "filesystem" URLs have inner components, and those index the
// same text as the outer ones. Copies are deep.
struct UrlComponents {
  UrlComponents() = default;
  UrlComponents(const UrlComponents& other);
  UrlComponents& operator=(const UrlComponents& other);
  UrlComponents(UrlComponents&&) = default;
  UrlComponents& operator=(UrlComponents&&) = default;
  ~UrlComponents() = default;

  // Makes every component absent, and drops the inner components.
  void Clear();

  // The offset just past the last present component, counting the separator after a present
  // scheme, username or password; 0 when no component is present.
  int32_t CoveredLength() const;

  Component scheme;
  Component username;
  Component password;
  Component host;
  Component port;
  Component path;
  Component query;
  Component ref;
  std::unique_ptr<UrlComponents> inner;
};

}  // namespace url

#endif  // URL_COMPONENT_H_
