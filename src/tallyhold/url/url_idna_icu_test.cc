#include "url/url_idna_icu.h"

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "url/canon_output.h"

namespace url {
namespace {

// Converts `host` as the host canonicalizer does; on failure `ascii` is empty.
bool ToAscii(const std::u16string& host, std::u16string* ascii) {
  RawCanonOutputW<1024> output;
  const bool converted = IDNToASCII(host.data(), static_cast<int32_t>(host.size()), &output);
  ascii->assign(output.data(), converted ? output.length() : 0);
  return converted;
}

TEST(UrlIdnaIcuTest, ConvertsWithTheTransitionalMapping) {
  const struct {
    std::u16string host, ascii;
  } kCases[] = {
      {u"\u00E4", u"xn--4ca"},
      {u"B\u00FCcher.Example", u"xn--bcher-kva.example"},
      {u"stra\u00DFe", u"strasse"},  // Non-transitional processing would keep the sharp s.
      {u"\u0627\u0644\u0639\u0631\u0628\u064A\u0629", u"xn--mgbcd4a2b0d2b"},
  };
  for (const auto& [host, ascii] : kCases) {
    std::u16string converted;
    EXPECT_TRUE(ToAscii(host, &converted));
    EXPECT_EQ(converted, ascii);
  }
}

TEST(UrlIdnaIcuTest, RefusesNamesAgainstTheRules) {
  for (const std::u16string& host : {
           std::u16string(u"a\u05D0"),        // Left-to-right and right-to-left in one label.
           std::u16string(u"xn--a.example"),  // Not valid Punycode.
           std::u16string(300, u'\u00E4'),    // Longer than a name may be.
       }) {
    std::u16string converted;
    EXPECT_FALSE(ToAscii(host, &converted));
  }
}

TEST(UrlIdnaIcuTest, GrowsTheOutputForLongNames) {
  // 26 labels of "ä" make 26 * 8 - 1 ASCII characters, beyond the inline buffer of 64.
  std::u16string host;
  for (int i = 0; i < 25; ++i) host += u"\u00E4.";
  host += u"\u00E4";
  RawCanonOutputW<64> output;
  ASSERT_TRUE(IDNToASCII(host.data(), static_cast<int32_t>(host.size()), &output));
  std::u16string expected;
  for (int i = 0; i < 25; ++i) expected += u"xn--4ca.";
  expected += u"xn--4ca";
  EXPECT_EQ(std::u16string(output.data(), output.length()), expected);
}

TEST(UrlIdnaIcuTest, ConvertsOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  threads.reserve(8);
  std::vector<int> results(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&results, t] {
      std::u16string converted;
      for (int i = 0; i < 50; ++i) {
        if (ToAscii(u"\u00E4", &converted) && converted == u"xn--4ca") ++results[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(results, std::vector<int>(8, 50));
}

}  // namespace
}  // namespace url
