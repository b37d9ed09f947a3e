#include "kerfmark/client/uuid.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"

namespace kerfmark {
namespace {

UUID FromBytes(const uint8_t (&bytes)[16]) {
  UUID uuid;
  memcpy(static_cast<void*>(&uuid), bytes, sizeof(uuid));
  return uuid;
}

constexpr uint8_t kSequence[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                   0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

TEST(UuidTest, ShowsTheFirstThreeFieldsWithTheirStoredBytesReversed) {
  EXPECT_EQ(UUID().ToString(), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(FromBytes(kSequence).ToString(), "33221100-5544-7766-8899-aabbccddeeff");
  EXPECT_EQ(FromBytes(kSequence).ToWideString(), L"33221100-5544-7766-8899-aabbccddeeff");
}

TEST(UuidTest, ParsesItsTextInEitherCase) {
  for (const wchar_t* text :
       {L"33221100-5544-7766-8899-aabbccddeeff", L"33221100-5544-7766-8899-AABBCCDDEEFF"}) {
    UUID uuid;
    ASSERT_TRUE(uuid.ParseText(text)) << text;
    EXPECT_EQ(uuid, FromBytes(kSequence)) << text;
  }
}

TEST(UuidTest, RefusesAnythingButTheExactTextAndStaysUnchanged) {
  for (const wchar_t* text : {
           L"33221100-5544-7766-8899-aabbccddeef",       // 35 characters
           L"33221100-5544-7766-8899-aabbccddeeff0",     // 37
           L"{33221100-5544-7766-8899-aabbccddeef}",     // braces
           L"33221100+5544-7766-8899-aabbccddeeff",      // no hyphen
           L"3322110-05544-7766-8899-aabbccddeeff",      // a hyphen out of place
           L"+3221100-5544-7766-8899-aabbccddeeff",      // a sign
           L"0x221100-5544-7766-8899-aabbccddeeff",      // a prefix
           L" 3221100-5544-7766-8899-aabbccddeeff",      // a space
           L"33221100-5544-7766-8899-aabbccddeefg",      // no hexadecimal digit
           L"33221100-5544-7766-8899-aabbccddee\u00e9",  // 36 units, but 37 bytes of UTF-8
           L"",
       }) {
    UUID uuid = FromBytes(kSequence);
    EXPECT_FALSE(uuid.ParseText(text)) << text;
    EXPECT_EQ(uuid, FromBytes(kSequence)) << text;
  }
}

TEST(UuidTest, MarksRandomBytesAsVersion4AndTheRfcVariant) {
  for (const uint8_t fill : {0x00, 0xFF, 0x5A}) {
    uint8_t random[16];
    memset(random, fill, sizeof(random));
    UUID uuid;
    uuid.InitializeVersion4(random);
    const std::string text = uuid.ToString();
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    UUID parsed;
    ASSERT_TRUE(parsed.ParseText(uuid.ToWideString()));
    EXPECT_EQ(parsed, uuid);
  }
}

}  // namespace
}  // namespace kerfmark
