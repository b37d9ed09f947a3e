#include "url/canon.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "url/canon_output.h"
#include "url/component.h"

namespace url {
namespace {

struct Canonical {
  std::string spec;
  bool success;
  UrlComponents components;
};

Canonical CanonicalizeText(std::string_view text) {
  Canonical result;
  StdStringCanonOutput output(&result.spec);
  result.success = Canonicalize(text.data(), static_cast<int32_t>(text.size()), true, &output,
                                &result.components);
  output.Complete();
  return result;
}

std::string Text(const Canonical& canonical, const Component& component) {
  if (!component.is_present()) return "(absent)";
  return canonical.spec.substr(component.begin, component.len);
}

TEST(CanonTest, CanonicalizesUrlsOfEveryKind) {
  const struct {
    std::string_view input, canonical;
    bool success;
  } kCases[] = {
      {"HTTP://host/", "http://host/", true},
      {"http://host.example:8080/a/b.c;d?e=f&g#h i", "http://host.example:8080/a/b.c;d?e=f&g#h i",
       true},
      {"http://0x7f.1/", "http://127.0.0.1/", true},
      {"https://host:443/", "https://host/", true},
      {"http://host:0443/", "http://host:443/", true},
      {"http://host/a/.b/..", "http://host/a/", true},
      {"ht tp://host/", "ht%20tp://host/", false},
      {"1ab://host/", "%31ab://host/", false},
      {"h\xC3\xA4://host/", "h%C3%A4://host/", false},
      {"http:host", "http://host/", true},
      {"http:/", "http:", false},
      {"http://user:pa:ss@host/", "http://user:pa%3Ass@host/", true},
      {"http://@host/", "http://host/", true},
      {"http://:pass@host/", "http://:pass@host/", true},
      {"http://host:0080/", "http://host/", true},
      {"http://host:/", "http://host/", true},
      {"http://host:65536/", "http://host:65536/", false},
      {"http://host:8a/", "http://host:8a/", false},
      {"http://:80/", "http:///", false},
      {"http://:81/", "http://:81/", false},
      {"http://host/a/b/../../../c", "http://host/c", true},
      {"http://host/a/./b/.", "http://host/a/b/", true},
      {"http://host/a/%2e%2E/b/..c/.d", "http://host/b/..c/.d", true},
      {"http://host/a%2fb/%7e%41%2E", "http://host/a%2fb/~A.", true},
      {"http://host\\a\\b", "http://host/a/b", true},
      {"http://host/a%00b", "http://host/a%00b", false},
      {"http://host/a\x01 b", "http://host/a%01%20b", true},
      {"http://host/\xC3\xA4", "http://host/%C3%A4", true},
      {"http://host/%%30%30", "http://host/%2500", true},
      {"http://host/%%31f", "http://host/%251f", true},
      {"http://host/%zz%4", "http://host/%zz%4", true},
      {"http://host/?a b<c>'d", "http://host/?a%20b%3Cc%3E%27d", true},
      {"http://host/?\xC3\xA4\xFF", "http://host/?%C3%A4%EF%BF%BD", true},
      {"http://host/#a b<c>\x01"
       "d",
       "http://host/#a b<c>%01d", true},
      {"http://host/#\xC3\xA4\xFF", "http://host/#\xC3\xA4\xEF\xBF\xBD", true},
      {"http://host?x#y", "http://host/?x#y", true},
      {"mailto:a b?c d", "mailto:a%20b?c%20d", true},
      {"mailto:x#y", "mailto:x#y", true},
      {"mailto:\xFF", "mailto:%EF%BF%BD", false},
      {"javascript:alert(1) x", "javascript:alert(1) x", true},
      {"javascript:a\xC3\xA4?b\x01#c", "javascript:a%C3%A4?b%01#c", true},
      {"about:\xEF\xBF\xBE", "about:%EF%BF%BD", false},
      {":foo", ":foo", false},
      {"C:\\dir\\f", "file:///C:/dir/f", true},
      {"file:///c|/dir", "file:///C:/dir", true},
      {"file:///C:/../..", "file:///C:/", true},
      {"file://Server/f?q#r", "file://server/f?q#r", true},
      {"\\\\server\\share\\f", "file://server/share/f", true},
      {"file:", "file:///", true},
      {"filesystem:http://host/temporary/f", "filesystem:http://host/temporary/f", true},
      {"filesystem:HTTP://Host:80/temporary/f?q#r", "filesystem:http://host/temporary/f?q#r", true},
      {"filesystem:file:///temporary/f", "filesystem:file:///temporary/f", true},
      {"filesystem:http://host/", "filesystem:http://host//", false},
      {"filesystem:mailto:x", "filesystem:", false},
  };
  for (const auto& [input, canonical, success] : kCases) {
    const Canonical result = CanonicalizeText(input);
    EXPECT_EQ(result.spec, canonical) << input;
    EXPECT_EQ(result.success, success) << input;
  }
}

TEST(CanonTest, RecordsWhereEachComponentLanded) {
  const Canonical result = CanonicalizeText("HTTP://u:p@Host:81/a?b#c");
  ASSERT_EQ(result.spec, "http://u:p@host:81/a?b#c");
  EXPECT_EQ(Text(result, result.components.scheme), "http");
  EXPECT_EQ(Text(result, result.components.username), "u");
  EXPECT_EQ(Text(result, result.components.password), "p");
  EXPECT_EQ(Text(result, result.components.host), "host");
  EXPECT_EQ(Text(result, result.components.port), "81");
  EXPECT_EQ(Text(result, result.components.path), "/a");
  EXPECT_EQ(Text(result, result.components.query), "b");
  EXPECT_EQ(Text(result, result.components.ref), "c");

  const Canonical filesystem = CanonicalizeText("filesystem:http://host/temporary/f?q");
  ASSERT_NE(filesystem.components.inner, nullptr);
  EXPECT_EQ(Text(filesystem, filesystem.components.inner->path), "/temporary");
  EXPECT_EQ(Text(filesystem, filesystem.components.path), "/f");
  EXPECT_EQ(Text(filesystem, filesystem.components.query), "q");
}

TEST(CanonTest, RemovesTabsAndLineBreaksExceptFromDataUrls) {
  EXPECT_EQ(CanonicalizeText("ht\ttp://ho\nst/p\r?q").spec, "http://host/p?q");
  EXPECT_EQ(CanonicalizeText("data:a\tb\nc").spec, "data:a%09b%0Ac");
  EXPECT_EQ(CanonicalizeText("\t\r\n").spec, "");
}

TEST(CanonTest, WritesNothingWithoutAScheme) {
  const Canonical result = CanonicalizeText("no scheme here");
  EXPECT_FALSE(result.success);
  EXPECT_EQ(result.spec, "");
}

// Holds what fits in its inline buffer and can never grow, as when memory runs out.
class FixedOutput : public CanonOutputT<char> {
 public:
  FixedOutput() {
    buffer_ = chars_;
    capacity_ = sizeof(chars_);
  }
  void Resize(int32_t) override {}

 private:
  char chars_[24];
};

TEST(CanonTest, FailsWhenTheTextDoesNotFitTheOutput) {
  for (std::string_view text : {"https://host.example/a/long/path", "HTTPS://HOST.EXAMPLE/a/long",
                                "https://host/?a query longer than the output"}) {
    FixedOutput output;
    UrlComponents components;
    EXPECT_FALSE(
        Canonicalize(text.data(), static_cast<int32_t>(text.size()), true, &output, &components))
        << text;
    EXPECT_TRUE(output.dropped()) << text;
  }
  // What fits is still a URL.
  FixedOutput output;
  UrlComponents components;
  EXPECT_TRUE(Canonicalize("http://host/", 12, true, &output, &components));
}

TEST(CanonTest, ReplacesComponents) {
  const Canonical original = CanonicalizeText("http://user@host/p?q#r");
  ASSERT_TRUE(original.success);
  const auto replace = [&](const Replacements& replacements) {
    Canonical result;
    StdStringCanonOutput output(&result.spec);
    result.success =
        ReplaceComponents(original.spec.data(), static_cast<int32_t>(original.spec.size()),
                          original.components, replacements, &output, &result.components);
    output.Complete();
    return result;
  };

  Replacements port;
  port.SetPort("8080", Component(0, 4));
  EXPECT_EQ(replace(port).spec, "http://user@host:8080/p?q#r");

  Replacements removed;
  removed.SetUsername("", Component());
  removed.SetQuery("", Component());
  removed.SetRef("", Component());
  EXPECT_EQ(replace(removed).spec, "http://host/p");

  Replacements path;
  path.SetPath("a b/../c", Component(0, 8));
  EXPECT_EQ(replace(path).spec, "http://user@host/c?q#r");

  Replacements empty_host;
  empty_host.SetHost("", Component(0, 0));
  EXPECT_FALSE(replace(empty_host).success);

  Replacements scheme;
  scheme.SetScheme("HTTPS", Component(0, 5));
  const Canonical https = replace(scheme);
  EXPECT_EQ(https.spec, "https://user@host/p?q#r");
  EXPECT_TRUE(https.success);

  Replacements to_path_url;
  to_path_url.SetScheme("about", Component(0, 5));
  EXPECT_EQ(replace(to_path_url).spec, "about://user@host/p?q#r");
}

}  // namespace
}  // namespace url
