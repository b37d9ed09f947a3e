// Canonicalizes arbitrary texts, alone or placed anywhere in an otherwise canonical URL, and
// replaces components in the results. Checks that a text gives one URL whether or not it is first
// tried as canonical already, that every component lies inside the canonical text, and that a
// valid URL with an authority canonicalizes to itself when canonicalized again, but where the rules
// themselves make it read differently.

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/canon.h"
#include "url/canon_output.h"
#include "url/canon_url.h"
#include "url/component.h"
#include "url/scheme.h"

namespace {

void Require(bool condition, const char* what, const url::CanonUrl& url) {
  if (condition) return;
  // A spec may hold any byte, a NUL among them.
  std::fprintf(stderr, "%s: \"", what);
  for (const char c : url.spec()) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isprint(byte) != 0) {
      std::fputc(byte, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", byte);
    }
  }
  std::fprintf(stderr, "\"\n");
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

// A canonical URL with every component that a text canonical already may have, so that a text
// placed in it meets the copy of such texts in each of them.
constexpr std::string_view kCanonical = "https://host.example:8443/a/b.c?q=1#r";
constexpr size_t kMaxReplacementLength = 64;

// An odd `place` keeps the text as it is; an even one puts it at an offset in kCanonical.
std::string Placed(uint8_t place, std::string_view text) {
  if (place % 2 != 0) return std::string(text);
  const size_t offset = place / 2 % (kCanonical.size() + 1);
  std::string placed(kCanonical.substr(0, offset));
  placed.append(text);
  placed.append(kCanonical.substr(offset));
  return placed;
}

// The URL that canonicalization gives, by the rules of each component alone or after trying the
// text as canonical already.
url::CanonUrl Canonicalized(const std::string& text, bool by_rules) {
  std::string spec;
  url::StdStringCanonOutput output(&spec);
  url::UrlComponents components;
  const int32_t length = static_cast<int32_t>(text.size());
  const bool valid = by_rules
                         ? url::CanonicalizeByRules(text.data(), length, true, &output, &components)
                         : url::Canonicalize(text.data(), length, true, &output, &components);
  output.Complete();
  return url::CanonUrl(spec.data(), static_cast<int32_t>(spec.size()), components, valid);
}

// A text that is taken as canonical already must give what the rules would have given.
void CheckEntriesAgree(const std::string& text, const url::CanonUrl& url) {
  const url::CanonUrl by_rules = Canonicalized(text, true);
  Require(SameUrl(url, by_rules), "a URL differs from the one that the rules give", url);
  Require(SameUrl(Canonicalized(text, false), by_rules),
          "canonicalizing differs from what the rules give", by_rules);
}

// Tabs are removed before anything else looks at a text, so a leading one must change nothing.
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
  CheckEntriesAgree(spec, again);
  Require(again.is_valid(), "a canonical URL is no longer valid", url);
  Require(again.spec() == spec, "a canonical URL changes when canonicalized again", url);
  CheckTabChangesNothing(spec, again);
}

}  // namespace

// The last byte says where the text goes, the one before it which component to replace, and the
// one before that how many of the first bytes replace it; the rest is the text. Any byte may stand
// in either text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const auto place = input.ConsumeIntegral<uint8_t>();
  const auto replaced = input.ConsumeIntegral<uint8_t>();
  const std::string replacement =
      input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(0, kMaxReplacementLength));
  const std::string text = Placed(place, input.ConsumeRemainingBytesAsString());

  const url::CanonUrl url(text);
  CheckEntriesAgree(text, url);
  CheckUrl(url);
  CheckTabChangesNothing(text, url);

  const url::Component component(0, static_cast<int32_t>(replacement.size()));
  url::Replacements replacements;
  switch (replaced % 10) {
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
    case 8:
      replacements.SetQuery(replacement.data(), url::Component());
      break;
    default:
      return 0;
  }
  CheckUrl(url.WithReplacedComponents(replacements));
  return 0;
}
