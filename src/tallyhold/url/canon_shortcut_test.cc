#include "url/canon_shortcut.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "url/canon.h"
#include "url/canon_output.h"
#include "url/component.h"

namespace url {
namespace {

struct Result {
  std::string spec;
  bool valid = false;
  UrlComponents components;
};

bool SameComponents(const UrlComponents& a, const UrlComponents& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password &&
         a.host == b.host && a.port == b.port && a.path == b.path && a.query == b.query &&
         a.ref == b.ref;
}

// Canonicalizes with the rules for each component: a leading tab, which they remove first, keeps
// the text from being copied.
Result ByTheRules(std::string_view text) {
  const std::string with_tab = "\t" + std::string(text);
  Result result;
  RawCanonOutput<256> output;
  result.valid = Canonicalize(with_tab.data(), static_cast<int32_t>(with_tab.size()), true, &output,
                              &result.components);
  result.spec.assign(output.data(), output.length());
  return result;
}

TEST(CanonShortcutTest, CopiesWhatTheRulesWouldLeaveAsItIs) {
  for (std::string_view text : {
           "https://logs.example.com/log?hasfast=true",
           "http://host:8080/a/b.c;d=e@f[g]~h!$&'()*+,:?x=1&y=%41/?#ref with #hash",
           "ws://a_b-c.d+e/",
           "https-so://host:444/",
           "wss://host:65535/",
       }) {
    RawCanonOutput<256> output;
    output.Append("prefix", 6);
    UrlComponents components;
    ASSERT_TRUE(
        CopyIfCanonical(text.data(), static_cast<int32_t>(text.size()), &output, &components))
        << text;
    EXPECT_EQ(std::string_view(output.data() + 6, output.length() - 6), text);

    const Result rules = ByTheRules(text);
    EXPECT_TRUE(rules.valid) << text;
    EXPECT_EQ(rules.spec, text);
    // The copy's components index the output after what it held before.
    UrlComponents shifted = rules.components;
    for (Component* component : {&shifted.scheme, &shifted.host, &shifted.port, &shifted.path,
                                 &shifted.query, &shifted.ref}) {
      if (component->is_present()) component->begin += 6;
    }
    EXPECT_TRUE(SameComponents(components, shifted)) << text;
  }
}

TEST(CanonShortcutTest, LeavesToTheRulesWhatTheyChangeOrTreatApart) {
  for (std::string_view text : {
           "HTTP://host/",           "http://Host/",        "http://host",
           "http://host?q",          "http://host:80/",     "http://host:080/",
           "http://host:/",          "http://1.2.3.4/",     "http://[::1]/",
           "http://u@host/",         "http://host/./a",     "http://host/a/../b",
           "http://host/%41",        "http://host/a b",     "http://host/?a b",
           "http://host/#a ",        "http://host/#\x01",   "http://host/\xC3\xA4",
           "quic-transport://host/", "file:///C:/",         "mailto:a",
           " http://host/",          "http:///host/",       "http:\\\\host\\",
           "http://host:65536/",     "http://host:100000/", "ftp://host:21/",
       }) {
    RawCanonOutput<256> output;
    UrlComponents components;
    EXPECT_FALSE(
        CopyIfCanonical(text.data(), static_cast<int32_t>(text.size()), &output, &components))
        << text;
    EXPECT_EQ(output.length(), 0) << text;
  }
}

}  // namespace
}  // namespace url
