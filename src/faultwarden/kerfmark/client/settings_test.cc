#include "kerfmark/client/settings.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kerfmark/client/database_test_support.h"
#include "kerfmark/client/settings_data.h"
#include "mini_ostrivel/base/log_capture.h"
#include "support/temp_folder.h"

namespace kerfmark {
namespace {

using ::testing::HasSubstr;

class SettingsTest : public testing::Test {
 protected:
  base::FilePath path() const {
    return base::FilePath(folder_.path().wstring()).Append(L"settings.dat");
  }

  std::string Contents() const {
    std::ifstream file(folder_.path() / "settings.dat", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  void Store(const std::string& contents) const {
    std::ofstream(folder_.path() / "settings.dat", std::ios::binary) << contents;
  }

  SettingsData Stored() const {
    SettingsData data;
    std::string error;
    EXPECT_TRUE(DecodeSettings(Contents(), &data, &error)) << error;
    return data;
  }

  test_support::TempFolder folder_;
};

TEST_F(SettingsTest, CreatesFreshSettingsSilently) {
  Settings settings;
  logging::LogCapture log;
  ASSERT_TRUE(settings.Initialize(path()));
  EXPECT_EQ(log.Take(), "");
  ASSERT_EQ(Contents().size(), 40u);
  const SettingsData data = Stored();
  EXPECT_EQ(data.options, 0u);
  EXPECT_EQ(data.reserved, 0u);
  EXPECT_EQ(data.last_upload_attempt_time, 0);
  EXPECT_EQ(data.client_id.ToString()[14], '4');

  UUID client_id;
  ASSERT_TRUE(settings.GetClientID(&client_id));
  EXPECT_EQ(client_id, data.client_id);
}

TEST_F(SettingsTest, KeepsTheClientIdOfAValidFile) {
  SettingsData data;
  data.client_id.time_low = 1234;
  data.options = 6;
  Store(EncodeSettings(data) + "eight more");  // A longer file counts by its first 40 bytes.
  Settings settings;
  ASSERT_TRUE(settings.Initialize(path()));
  UUID client_id;
  ASSERT_TRUE(settings.GetClientID(&client_id));
  EXPECT_EQ(client_id, data.client_id);

  ASSERT_TRUE(settings.SetUploadsEnabled(true));
  EXPECT_EQ(Stored().options, 7u);
  EXPECT_EQ(Contents().size(), 40u);
  ASSERT_TRUE(settings.SetUploadsEnabled(false));
  EXPECT_EQ(Stored().options, 6u);
  ASSERT_TRUE(settings.SetLastUploadAttemptTime(1700000000));
  EXPECT_EQ(Stored().last_upload_attempt_time, 1700000000);
  EXPECT_EQ(Stored().client_id, data.client_id);
}

TEST_F(SettingsTest, AnUpdateThatCannotBeWrittenLeavesTheFileAsItWas) {
  SettingsData data;
  data.client_id.time_low = 1234;
  const std::string stored = EncodeSettings(data) + "eight more";
  Store(stored);
  Settings settings;
  ASSERT_TRUE(settings.Initialize(path()));
  logging::LogCapture log;
  {
    FailingWriteFile failing(1);
    EXPECT_FALSE(settings.SetUploadsEnabled(true));
  }
  EXPECT_THAT(log.Take(), HasSubstr("] WriteFile: "));
  EXPECT_EQ(Contents(), stored);
}

TEST_F(SettingsTest, ReplacesADamagedFileWithANewClientId) {
  SettingsData newer;
  newer.version = 2;
  newer.client_id.time_low = 1;
  const struct {
    std::string contents, logged;
  } kCases[] = {
      {"XdRK" + EncodeSettings(newer).substr(4), "] Settings magic is not 1263690867\n"},
      {EncodeSettings(newer), "] Settings version is not 1\n"},
      {EncodeSettings(newer).substr(0, 20), "] ReadExactly: expected 40, observed 20\n"},
  };
  for (const auto& [contents, logged] : kCases) {
    Store(contents);
    Settings settings;
    logging::LogCapture log;
    ASSERT_TRUE(settings.Initialize(path())) << logged;
    EXPECT_THAT(log.Take(), HasSubstr(logged));
    const SettingsData data = Stored();
    EXPECT_EQ(data.version, 1u);
    EXPECT_NE(data.client_id, newer.client_id);
    EXPECT_NE(data.client_id, UUID());
  }
}

TEST_F(SettingsTest, ReadsNoClientIdOnceTheFileIsGoneUntilAnUpdateMakesIt) {
  Settings settings;
  ASSERT_TRUE(settings.Initialize(path()));
  UUID first;
  ASSERT_TRUE(settings.GetClientID(&first));

  std::filesystem::remove(folder_.path() / "settings.dat");
  UUID client_id = first;
  logging::LogCapture log;
  EXPECT_FALSE(settings.GetClientID(&client_id));
  EXPECT_THAT(log.Take(), HasSubstr("] CreateFile "));
  EXPECT_EQ(client_id, first);
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "settings.dat"));

  ASSERT_TRUE(settings.SetUploadsEnabled(true));
  ASSERT_TRUE(settings.GetClientID(&client_id));
  EXPECT_NE(client_id, first);
  EXPECT_EQ(Stored().options, 1u);
}

TEST_F(SettingsTest, RepairsADamagedFileWhenReadingTheClientId) {
  Settings settings;
  ASSERT_TRUE(settings.Initialize(path()));
  Store("garbage that is longer than forty bytes, but not ours at all");
  UUID client_id;
  logging::LogCapture log;
  ASSERT_TRUE(settings.GetClientID(&client_id));
  EXPECT_THAT(log.Take(), HasSubstr("] Settings magic is not 1263690867\n"));
  EXPECT_EQ(client_id, Stored().client_id);
  EXPECT_EQ(Contents().size(), 40u);
}

TEST_F(SettingsTest, FailsWhereNoFileCanBeMade) {
  Settings settings;
  const base::FilePath in_missing_folder =
      base::FilePath(folder_.path().wstring()).Append(L"missing\\settings.dat");
  logging::LogCapture log;
  EXPECT_FALSE(settings.Initialize(in_missing_folder));
  EXPECT_FALSE(settings.SetUploadsEnabled(true));
  UUID client_id;
  EXPECT_FALSE(settings.GetClientID(&client_id));
  EXPECT_THAT(log.Take(), HasSubstr("] CreateFile "));
}

}  // namespace
}  // namespace kerfmark
