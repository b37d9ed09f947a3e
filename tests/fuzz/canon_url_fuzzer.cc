// Canonicalizes arbitrary texts and replaces components in the results. Checks that every
// component lies inside the canonical text, and that a valid URL with an authority canonicalizes to
// itself when canonicalized again, but where the rules themselves make it read differently.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/canon.h"
#include "url/canon_url.h"
#include "url/component.h"
#include "url/scheme.h"

namespace {

void Require(bool condition, const char* what, const url::CanonUrl& url) {
  if (condition) return;
  std::fprintf(stderr, "%s: \"%s\"\n", what, url.spec().c_str());
  std::abort();
}

void RequireInside(const url::Component& component, int32_t length, const url::CanonUrl& url) {
  if (!component.is_present()) return;
  Require(component.begin >= 0 && component.len >= 0 && component.end() <= length,
          "a component lies outside the text", url);
}

void CheckComponents(const url::UrlComponents& components, int32_t length,
                     const url::CanonUrl& url) {
  for (const url::Component* component :
       {&components.scheme, &components.username, &components.password, &components.host,
        &components.port, &components.path, &components.query, &components.ref}) {
    RequireInside(*component, length, url);
  }
  if (components.inner != nullptr) CheckComponents(*components.inner, length, url);
}

bool SameUrl(const url::CanonUrl& a, const url::CanonUrl& b) {
  const url::UrlComponents& x = a.components();
  const url::UrlComponents& y = b.components();
  return a.spec() == b.spec() && a.is_valid() == b.is_valid() && x.scheme == y.scheme &&
         x.username == y.username && x.password == y.password && x.host == y.host &&
         x.port == y.port && x.path == y.path && x.query == y.query && x.ref == y.ref &&
         (x.inner == nullptr) == (y.inner == nullptr);
}

// Tabs are removed before anything else looks at a text, so a leading one must change nothing.
// The text with it also takes the full rules where the text itself may be copied as canonical.
void CheckTabChangesNothing(std::string_view text, const url::CanonUrl& url) {
  if (text.find_first_of("\t\n\r") != std::string_view::npos) return;
  const url::CanonUrl with_tab("\t" + std::string(text));
  Require(SameUrl(url, with_tab), "a leading tab changes the URL", url);
}

// The rules read two forms of file URL differently the second time. A letter and ':' after the
// slashes that start the path, when they were not read as a drive letter, are read as one, which
// drops a host before them and is written in upper case with a slash after it ("file://h/a/../c:x"
// becomes "file://h/c:x", then "file:///C:/x"); a drive letter as the rules write it is upper
// case, follows one slash, is followed by another, and has no host. And a path that starts with
// two slashes after an empty host is read as a host ("file:///.//x/y" becomes "file:////x/y",
// then "file://x/y").
bool FileUrlReadsDifferently(const url::CanonUrl& url) {
  if (!url::CompareSchemeComponent(url.spec().data(), url.components().scheme, "file")) {
    return false;
  }
  const std::string path = url.path();
  const bool no_host = !url.components().host.is_nonempty();
  const size_t letter = path.find_first_not_of('/');
  if (letter != std::string::npos && letter + 1 < path.size() &&
      std::isalpha(static_cast<unsigned char>(path[letter])) && path[letter + 1] == ':') {
    const bool written_as_drive = no_host && letter == 1 &&
                                  std::isupper(static_cast<unsigned char>(path[1])) &&
                                  path.size() >= 4 && path[3] == '/';
    return !written_as_drive;
  }
  return no_host && path.size() >= 2 && path[1] == '/';
}

// A filesystem URL needs a type segment of two characters or more, and one such as "/." shrinks to
// "/": the text that it leaves is no longer valid.
bool TypeSegmentShrank(const url::CanonUrl& url) {
  const url::CanonUrl* inner = url.inner_url();
  return inner != nullptr && inner->components().path.len < 2;
}

void CheckUrl(const url::CanonUrl& url) {
  const std::string spec = url.spec();
  CheckComponents(url.components(), static_cast<int32_t>(spec.size()), url);
  // The inner URL's text is the outer one's, so only its components can be checked.
  if (const url::CanonUrl* inner = url.inner_url(); inner != nullptr) {
    CheckComponents(inner->components(), static_cast<int32_t>(inner->spec().size()), *inner);
  }

  // The rules themselves make exceptions, which are left out. A ref keeps its spaces, so one that a
  // replacement ended with a space loses it to the trimming of the text.
  const url::Component& scheme = url.components().scheme;
  if (!url.is_valid() || !url::IsStandardScheme(spec.data(), scheme) || spec.back() == ' ' ||
      FileUrlReadsDifferently(url) || TypeSegmentShrank(url)) {
    return;
  }
  const url::CanonUrl again(spec);
  Require(again.is_valid(), "a canonical URL is no longer valid", url);
  Require(again.spec() == spec, "a canonical URL changes when canonicalized again", url);
  CheckTabChangesNothing(spec, again);
}

}  // namespace

// The first byte chooses a component to replace with the text after the first NUL, if any.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t separator = input.find('\0');
  const std::string_view text = input.substr(0, separator);
  const url::CanonUrl url(text);
  CheckUrl(url);
  CheckTabChangesNothing(text, url);
  if (separator == std::string_view::npos || separator + 1 >= input.size()) return 0;

  const std::string replacement(input.substr(separator + 2));
  const url::Component component(0, static_cast<int32_t>(replacement.size()));
  url::Replacements replacements;
  switch (static_cast<uint8_t>(input[separator + 1]) % 9) {
    case 0:
      replacements.SetScheme(replacement.data(), component);
      break;
    case 1:
      replacements.SetUsername(replacement.data(), component);
      break;
    case 2:
      replacements.SetPassword(replacement.data(), component);
      break;
    case 3:
      replacements.SetHost(replacement.data(), component);
      break;
    case 4:
      replacements.SetPort(replacement.data(), component);
      break;
    case 5:
      replacements.SetPath(replacement.data(), component);
      break;
    case 6:
      replacements.SetQuery(replacement.data(), component);
      break;
    case 7:
      replacements.SetRef(replacement.data(), component);
      break;
    default:
      replacements.SetQuery(replacement.data(), url::Component());
      break;
  }
  CheckUrl(url.WithReplacedComponents(replacements));
  return 0;
}
