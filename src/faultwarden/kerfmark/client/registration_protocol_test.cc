#include "kerfmark/client/registration_protocol.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace kerfmark {
namespace {

using ::testing::ElementsAreArray;

template <typename Message>
std::array<uint8_t, sizeof(Message)> BytesOf(const Message& message) {
  std::array<uint8_t, sizeof(Message)> bytes;
  std::memcpy(bytes.data(), &message, sizeof(message));
  return bytes;
}

TEST(RegistrationProtocolTest, PingIsTwoFollowedByZeros) {
  std::array<uint8_t, 36> expected = {2};
  EXPECT_THAT(BytesOf(PingRequest()), ElementsAreArray(expected));
}

TEST(RegistrationProtocolTest, RegistrationPutsEachFieldAtItsOffset) {
  const uint8_t expected[36] = {
      0,    0,    0,    0,                             // type
      1,    0,    0,    0,                             // version
      0x34, 0x12, 0,    0,                             // process id
      0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,  // crash record
      0x20, 0,    0,    0,    0,    0,    0,    0,     // non-crash record
      0x30, 0,    0,    0,    0,    0,    0,    0x80,  // critical section
  };
  EXPECT_THAT(BytesOf(RegistrationRequest(0x1234, 0xFEDCBA9876543210, 0x20, 0x8000000000000030)),
              ElementsAreArray(expected));
}

TEST(RegistrationProtocolTest, WidensHandleValuesBySignExtension) {
  const struct {
    uint32_t wire;
    intptr_t handle;
  } kCases[] = {
      {0xFFFFFFFF, -1},  // INVALID_HANDLE_VALUE
      {0x1F4, 0x1F4},
      {0, 0},
      {0x80000000, -0x80000000LL},
  };
  for (const auto& [wire, handle] : kCases) EXPECT_EQ(HandleValueFromWire(wire), handle) << wire;
}

}  // namespace
}  // namespace kerfmark
