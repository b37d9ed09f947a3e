/*
 * Checks host canonicalization end to end through CanonicalizeHost, comparing the text written and
 * the verdict for each input. Failing hosts are compared too, since their escaped text is part of
 * the contract.
 */
#include "url/canon_host.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "url/canon_output.h"
#include "url/component.h"

namespace url {
namespace {

struct Host {
  std::string text;
  bool valid;
};

Host CanonicalHost(std::string_view host) {
  Host result;
  StdStringCanonOutput output(&result.text);
  Component out_host;
  result.valid =
      CanonicalizeHost(std::string(host).c_str(), Component(0, static_cast<int32_t>(host.size())),
                       &output, &out_host);
  // Until this call the string is as long as the buffer's capacity, so its size could not be
  // compared with out_host.
  output.Complete();
  EXPECT_EQ(out_host, Component(0, static_cast<int32_t>(result.text.size()))) << host;
  return result;
}

TEST(CanonHostTest, CanonicalizesNamesAndAddresses) {
  const struct {
    std::string_view input, canonical;
    bool valid;
  } kCases[] = {
      {"ExAmPle", "example", true},
      {"a b", "a%20b", true},
      {"a^b", "a%5Eb", false},
      {"a/b", "a%2Fb", false},
      {"ab%43d", "abcd", true},
      {"a%2Fb", "a%2Fb", false},
      {"a%zz", "a%25zz", false},
      {"a%20b", "a%20b", true},
      {"0x7f.1", "127.0.0.1", true},
      {"0X7F.000.0.01", "127.0.0.1", true},
      {"1.2.3.4.", "1.2.3.4", true},
      {"017.0.0.1", "15.0.0.1", true},
      {"4294967295", "255.255.255.255", true},
      {"4294967296", "4294967296", false},
      {"0x00000000000000001", "0.0.0.1", true},
      {"1.2.3.256", "1.2.3.256", false},
      {"1.2.3.4.5", "1.2.3.4.5", true},
      {"09", "09", true},
      {"0x", "0.0.0.0", true},
      {"%31%32%37.1", "127.0.0.1", true},
      {"[0:0::1]", "[::1]", true},
      {"[::]", "[::]", true},
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]", true},
      {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]", true},
      {"[::1.2.3.4]", "[::102:304]", true},
      {"[::1.2]", "[::100:2]", true},
      {"[ABCD::]", "[abcd::]", true},
      {"[1::2:3:4:5:6:7:8]", "[1::2:3:4:5:6:7:8]", false},
      {"[1:2", "[1:2", false},
      {"a:b", "a:b", false},
      {"\xC3\xA4", "xn--4ca", true},
      {"%C3%A4.Example", "xn--4ca.example", true},
      {"\xC3\xA4\xFF", "%C3%A4%EF%BF%BD", false},
      {"a\xD7\x90", "a%D7%90", false},  // Left-to-right and right-to-left in one label.
  };
  for (const auto& [input, canonical, valid] : kCases) {
    const Host host = CanonicalHost(input);
    EXPECT_EQ(host.text, canonical) << input;
    EXPECT_EQ(host.valid, valid) << input;
  }
}

TEST(CanonHostTest, WritesNothingForAnEmptyHost) {
  std::string text = "kept";
  StdStringCanonOutput output(&text);
  // Starts out present, so the last check shows that the call resets it.
  Component out_host(1, 1);
  EXPECT_TRUE(CanonicalizeHost("", Component(0, 0), &output, &out_host));
  output.Complete();
  EXPECT_EQ(text, "kept");
  EXPECT_FALSE(out_host.is_present());
}

}  // namespace
}  // namespace url
