#include "kerfmark/client/settings_data.h"

#include <string>

#include "gtest/gtest.h"

namespace kerfmark {
namespace {

TEST(SettingsDataTest, LaysOutTheFileLittleEndian) {
  SettingsData data;
  data.options = 7;
  data.last_upload_attempt_time = 0x0102030405060708;
  data.client_id.time_low = 0xAABBCCDD;
  const std::string image = EncodeSettings(data);
  ASSERT_EQ(image.size(), 40u);
  EXPECT_EQ(image.substr(0, 12), std::string("sdRK\x01\0\0\0\x07\0\0\0", 12));
  EXPECT_EQ(image.substr(16, 8), "\x08\x07\x06\x05\x04\x03\x02\x01");
  EXPECT_EQ(image.substr(24, 4), "\xDD\xCC\xBB\xAA");

  SettingsData decoded;
  std::string error;
  ASSERT_TRUE(DecodeSettings(image + "extra bytes", &decoded, &error));
  EXPECT_EQ(decoded.options, 7u);
  EXPECT_EQ(decoded.last_upload_attempt_time, data.last_upload_attempt_time);
  EXPECT_EQ(decoded.client_id, data.client_id);
}

TEST(SettingsDataTest, RefusesShortForeignAndNewerFiles) {
  const std::string valid = EncodeSettings(SettingsData());
  std::string newer = valid;
  newer[4] = 2;
  const struct {
    std::string image, error;
  } kCases[] = {
      {"", "Settings file is short"},
      {valid.substr(0, 39), "Settings file is short"},
      {"XdRK" + valid.substr(4), "Settings magic is not 1263690867"},
      {newer, "Settings version is not 1"},
  };
  for (const auto& [image, expected] : kCases) {
    SettingsData data;
    std::string error;
    EXPECT_FALSE(DecodeSettings(image, &data, &error)) << expected;
    EXPECT_EQ(error, expected);
  }
}

}  // namespace
}  // namespace kerfmark
