#include "url/canon_shortcut.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "url/canon.h"
#include "url/canon_output.h"
#include "url/canon_url.h"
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

// Canonicalizes with the rules for each component alone.
Result ByTheRules(std::string_view text) {
  Result result;
  RawCanonOutput<256> output;
  result.valid = CanonicalizeByRules(text.data(), static_cast<int32_t>(text.size()), true, &output,
                                     &result.components);
  result.spec.assign(output.data(), output.length());
  return result;
}

// The two entries that try the copy first: Canonicalize copies into its output, a URL object takes
// the text itself.
Result ThroughCanonicalize(std::string_view text) {
  Result result;
  RawCanonOutput<256> output;
  result.valid = Canonicalize(text.data(), static_cast<int32_t>(text.size()), true, &output,
                              &result.components);
  result.spec.assign(output.data(), output.length());
  return result;
}

Result ThroughCanonUrl(std::string_view text) {
  const CanonUrl url(text);
  return {url.spec(), url.is_valid(), url.components()};
}

bool Copied(std::string_view text) {
  UrlComponents components;
  return ParseIfCanonical(text.data(), static_cast<int32_t>(text.size()), &components);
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

// A byte that a host may not have stays one when it is the only odd byte in an otherwise canonical
// URL, whichever entry the URL comes through; bytes that a host may have, escapes and addresses
// keep the forms that the rules give them.
TEST(CanonShortcutTest, FailsAHostWithANulThroughEveryEntry) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view input, spec;
    bool valid;
  } kCases[] = {
      {"http://a\0b/"sv, "http://a%00b/", false},
      {"ws://\0/"sv, "ws://%00/", false},
      {"https://\0/x"sv, "https://%00/x", false},
      {"HTTP://a\0b/"sv, "http://a%00b/", false},
      {"http://a%00b/", "http://a%00b/", false},
      {"http://a\x01"
       "b/",
       "http://a%01b/", false},
      {"http://abcdefghijklmnopqrstuvwxyz0123456789+-._/",
       "http://abcdefghijklmnopqrstuvwxyz0123456789+-._/", true},
      {"http://a b/", "http://a%20b/", true},
      {"http://a%41b/", "http://aab/", true},
      {"http://1.2.3.4/", "http://1.2.3.4/", true},
      {"http://0x7f.1/", "http://127.0.0.1/", true},
      {"http://[0:0::1]:8080/", "http://[::1]:8080/", true},
      {"HTTP://A.B/", "http://a.b/", true},
      {"WSS://Host:444/p", "wss://host:444/p", true},
  };
  for (const auto& [input, spec, valid] : kCases) {
    for (const Result& result : {ThroughCanonicalize(input), ThroughCanonUrl(input)}) {
      EXPECT_EQ(result.spec, spec) << input;
      EXPECT_EQ(result.valid, valid) << input;
    }
  }
}

// Every byte in every place of URLs that are copied with an ordinary character there: a byte that
// the copy takes must be one that the rules leave as it stands, and what it does not take goes to
// the rules. Either way the result is the rules' own.
TEST(CanonShortcutTest, GivesWhatTheRulesGiveForEveryByteInEveryComponent) {
  const struct {
    std::string_view before, after;
    char ordinary;
  } kPlaces[] = {
      {"ws", "://host/", 's'},         {"ws://", "/", 'h'},
      {"http://h", "t/", 'o'},         {"http://host", ":81/", 'a'},
      {"http://host:8", "/", '1'},     {"http://host:8", "1/", '1'},
      {"https://host/", "/x", 'a'},    {"https://host/a", "b", 'x'},
      {"https://host/a", "", 'x'},     {"https://host/?", "", 'a'},
      {"https://host/?a", "b#c", 'x'}, {"https://host/#", "", 'a'},
      {"https://host/#a", "b", 'x'},   {"https://host/#a", "", 'x'},
  };
  for (const auto& [before, after, ordinary] : kPlaces) {
    ASSERT_TRUE(Copied(std::string(before) + ordinary + std::string(after))) << before << after;
    for (int byte = 0; byte < 256; ++byte) {
      const std::string text = std::string(before) + static_cast<char>(byte) + std::string(after);
      const Result rules = ByTheRules(text);
      for (const Result& result : {ThroughCanonicalize(text), ThroughCanonUrl(text)}) {
        EXPECT_EQ(result.spec, rules.spec) << before << " " << byte << " " << after;
        EXPECT_EQ(result.valid, rules.valid) << before << " " << byte << " " << after;
        EXPECT_TRUE(SameComponents(result.components, rules.components))
            << before << " " << byte << " " << after;
      }
    }
  }
}

}  // namespace
}  // namespace url
