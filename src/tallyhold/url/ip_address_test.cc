/*
 * Checks the address readers against tables of hosts and writes successful results back, so one
 * row covers both directions. Rows that are expected to fail stop after the family or validity
 * check, because their address bytes have no meaning.
 */
#include "url/ip_address.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "url/canon_output.h"
#include "url/component.h"

namespace url {
namespace {

Component Whole(std::string_view text) { return Component(0, static_cast<int32_t>(text.size())); }

TEST(IPAddressTest, ReadsIPv4InEveryNotation) {
  // The 17 ones exceed the digit limit and take the path that skips the arithmetic. "4294967296.x"
  // overflows in its first component and is still NEUTRAL, because a later component that is no
  // number decides first.
  const struct {
    std::string_view host;
    HostFamily family;
    std::string_view canonical;
    int components;
  } kCases[] = {
      {"1.2.3.4", HostFamily::IPV4, "1.2.3.4", 4},
      {"0x7f.1", HostFamily::IPV4, "127.0.0.1", 2},
      {"1.65535", HostFamily::IPV4, "1.0.255.255", 2},
      {"1.2.65535", HostFamily::IPV4, "1.2.255.255", 3},
      {"0", HostFamily::IPV4, "0.0.0.0", 1},
      {"00000000000000000000001", HostFamily::IPV4, "0.0.0.1", 1},
      {"1.2.3.4.", HostFamily::IPV4, "1.2.3.4", 4},
      {"1.2.65536", HostFamily::BROKEN, "", 0},
      {"256.1", HostFamily::BROKEN, "", 0},
      {"11111111111111111", HostFamily::BROKEN, "", 0},
      {"1.2.3.4.5", HostFamily::NEUTRAL, "", 0},
      {"1..2", HostFamily::NEUTRAL, "", 0},
      {".1", HostFamily::NEUTRAL, "", 0},
      {"1.2.3.4..", HostFamily::NEUTRAL, "", 0},
      {"08", HostFamily::NEUTRAL, "", 0},
      {"0xg", HostFamily::NEUTRAL, "", 0},
      {"4294967296.x", HostFamily::NEUTRAL, "", 0},
      {"example", HostFamily::NEUTRAL, "", 0},
  };
  for (const auto& [host, family, canonical, components] : kCases) {
    uint8_t address[4];
    int num_components = 0;
    // The temporary string lives until the call has returned, and the address holds numbers, not
    // pointers into it.
    ASSERT_EQ(IPv4AddressToNumber(std::string(host).c_str(), Whole(host), address, &num_components),
              family)
        << host;
    if (family != HostFamily::IPV4) continue;
    EXPECT_EQ(num_components, components) << host;
    RawCanonOutput<64> output;
    AppendIPv4Address(address, &output);
    EXPECT_EQ(std::string_view(output.data(), output.length()), canonical) << host;
  }
}

TEST(IPAddressTest, ReadsAndContractsIPv6) {
  const struct {
    std::string_view host;
    bool valid;
    std::string_view canonical;
  } kCases[] = {
      {"[1:2:3:4:5:6:7:8]", true, "1:2:3:4:5:6:7:8"},
      {"[0:0:0:0:0:0:0:0]", true, "::"},
      {"[1::]", true, "1::"},
      {"[::ffff:1.2.3.4]", true, "::ffff:102:304"},
      {"[0:1:0:0:1:0:0:0]", true, "0:1:0:0:1::"},
      {"[1:0:1:0:1:0:1:0]", true, "1:0:1:0:1:0:1:0"},
      {"[1:2:3:4:5:6:7::]", true, "1:2:3:4:5:6:7:0"},
      {"[]", false, ""},
      {"[:1::]", false, ""},
      {"[1::2::3]", false, ""},
      {"[1:]", false, ""},
      {"[12345::]", false, ""},
      {"[1:2:3:4:5:6:7:8:9]", false, ""},
      {"[1:2:3:4:5:6:7]", false, ""},
      {"[::1.2.3.256]", false, ""},
      {"[::g]", false, ""},
      {"1::2", false, ""},
  };
  for (const auto& [host, valid, canonical] : kCases) {
    uint8_t address[16];
    ASSERT_EQ(IPv6AddressToNumber(std::string(host).c_str(), Whole(host), address), valid) << host;
    if (!valid) continue;
    RawCanonOutput<64> output;
    AppendIPv6Address(address, &output);
    EXPECT_EQ(std::string_view(output.data(), output.length()), canonical) << host;
  }
}

}  // namespace
}  // namespace url
