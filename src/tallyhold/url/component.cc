/*
 * Copies, clears and measures the components of one URL. Copying follows `inner` and duplicates
 * what it owns, so two objects do not share inner components and each can be changed on its own.
 */
#include "url/component.h"

#include <memory>

namespace url {

UrlComponents::UrlComponents(const UrlComponents& other)
    : scheme(other.scheme),
      username(other.username),
      password(other.password),
      host(other.host),
      port(other.port),
      path(other.path),
      query(other.query),
      ref(other.ref),
      inner(other.inner ? std::make_unique<UrlComponents>(*other.inner) : nullptr) {}

UrlComponents& UrlComponents::operator=(const UrlComponents& other) {
  if (this == &other) return *this;
  scheme = other.scheme;
  username = other.username;
  password = other.password;
  host = other.host;
  port = other.port;
  path = other.path;
  query = other.query;
  ref = other.ref;
  // When both sides have inner components, the object already owned here is assigned in place
  // instead of being replaced, so a pointer to it stays valid.
  if (other.inner == nullptr) {
    inner.reset();
  } else if (inner == nullptr) {
    inner = std::make_unique<UrlComponents>(*other.inner);
  } else {
    *inner = *other.inner;
  }
  return *this;
}

void UrlComponents::Clear() {
  scheme.reset();
  username.reset();
  password.reset();
  host.reset();
  port.reset();
  path.reset();
  query.reset();
  ref.reset();
  inner.reset();
}

int32_t UrlComponents::CoveredLength() const {
  // Later components lie after earlier ones, so the last present one decides.
  if (ref.is_present()) return ref.end();
  if (query.is_present()) return query.end();
  if (path.is_present()) return path.end();
  if (port.is_present()) return port.end();
  if (host.is_present()) return host.end();
  if (password.is_present()) return password.end() + 1;
  if (username.is_present()) return username.end() + 1;
  // With just the scheme of "http:" present, at 0 with length 4, the result is 5.
  if (scheme.is_present()) return scheme.end() + 1;
  return 0;
}

}  // namespace url
