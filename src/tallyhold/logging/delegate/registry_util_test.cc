#include "logging/delegate/registry_util.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "absl/status/status.h"
#include "base/captured_log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "logging/tesselwick_recorder.h"
#include "util/task/source_location.h"
#include "util/task/status_trace.h"

namespace tesselwick::logging::delegate {
namespace {

using ::testing::Contains;

constexpr wchar_t kKeyPath[] = L"SOFTWARE\\Velmor\\Zorv Games";
constexpr wchar_t kValueName[] = L"LogSource";

// The value that the fallback reads, as each test sets it; gone again afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { DeleteKey(); }
  void TearDown() override { DeleteKey(); }

  static void DeleteKey() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, KEY_WOW64_64KEY, 0); }

  static void SetValue(DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, size == 0 ? L"Other" : kValueName, 0, type,
                             static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  static void SetDword(DWORD value) { SetValue(REG_DWORD, &value, sizeof(value)); }

  static absl::StatusOr<uint32_t> Read() {
    return RegistryUtil::Get().ReadDword({HKEY_LOCAL_MACHINE, kKeyPath, kValueName});
  }
};

TEST_F(RegistryTest, ReadsADword) {
  SetDword(1649);
  ASSERT_TRUE(Read().ok());
  EXPECT_EQ(*Read(), 1649u);
}

TEST_F(RegistryTest, SaysWhyAValueCannotBeRead) {
  EXPECT_EQ(Read().status(), absl::NotFoundError("Could not open registry key: 2"));

  SetValue(REG_DWORD, nullptr, 0);  // The key, without the value.
  EXPECT_EQ(Read().status(), absl::InvalidArgumentError("Error querying registry value: 2"));

  const wchar_t short_text[] = L"7";
  SetValue(REG_SZ, short_text, sizeof(short_text));
  EXPECT_EQ(Read().status(), absl::FailedPreconditionError("Registry value type was not DWORD: 1"));

  // Too long for a DWORD, and still told by its type.
  const wchar_t long_text[] = L"1649";
  SetValue(REG_SZ, long_text, sizeof(long_text));
  EXPECT_EQ(Read().status(), absl::FailedPreconditionError("Registry value type was not DWORD: 1"));
}

TEST_F(RegistryTest, TheFallbackTakesTheLogSourceFromTheRegistry) {
  const struct {
    std::optional<DWORD> value;
    std::optional<int> fallback;
    bool replaced;
    std::string message;
  } kCases[] = {
      {std::nullopt, std::nullopt, false,
       "Unable to read log source value from registry: NOT_FOUND: Could not open registry key: 2"},
      {1649, std::nullopt, true,
       "Successfully created DrayfellTransport using log source value read from registry: 1649"},
      {7, std::nullopt, false,
       "Unable to create DrayfellTransport using log source value read from registry: 7"},
      {7, 2003, true, "Successfully created DrayfellTransport using fallback log source: 2003"},
      {7, 8, false, "Unable to create DrayfellTransport using fallback log source value: 8"},
      {1518, 8, true,
       "Successfully created DrayfellTransport using log source value read from registry: 1518"},
  };
  for (const auto& [value, fallback, replaced, message] : kCases) {
    DeleteKey();
    if (value.has_value()) SetDword(*value);
    TesselwickRecorder recorder;
    const auto first_transport = recorder.CurrentTransport();
    const base::CapturedLog capture;
    EXPECT_EQ(CreateTransportFromRegistry(&recorder, fallback), &recorder);
    EXPECT_EQ(recorder.CurrentTransport() != first_transport, replaced) << message;
    EXPECT_THAT(capture.texts(), Contains(message));
  }
}

// A registry that cannot be read, for a status that carries more than its code and message.
class FailingRegistry final : public RegistryUtil {
 public:
  explicit FailingRegistry(absl::Status status) : status_(std::move(status)) {}
  absl::StatusOr<uint32_t> ReadDword(const RegistryValueRequest&) override { return status_; }

 private:
  const absl::Status status_;
};

TEST(RegistryFallbackTest, LogsTheStatusInItsTextForm) {
  absl::Status status = absl::NotFoundError("gone");
  util::AddSourceLocation(&status, util::SourceLocation(7, "registry.cc"));
  FailingRegistry registry(status);
  TesselwickRecorder recorder;
  const base::CapturedLog capture;
  CreateTransportFromRegistry(&recorder, std::nullopt, registry);
  EXPECT_THAT(capture.texts(), Contains("Unable to read log source value from registry: "
                                        "NOT_FOUND: gone\n=== Source Location Trace: ===\n"
                                        "registry.cc:7"));
}

}  // namespace
}  // namespace tesselwick::logging::delegate
