#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kerfmark/client/uuid.h"

namespace kerfmark {

// The whole of "settings.dat": 40 little-endian bytes that this library and the crash handler
// executable share. The file may be longer; only its first 40 bytes count.
struct SettingsData {
  static constexpr uint32_t kMagic = 0x4B526473;  // "sdRK" on disk
  static constexpr uint32_t kVersion = 1;
  static constexpr uint32_t kUploadsEnabled = 1 << 0;  // Of `options`; other bits are kept.

  uint32_t magic = kMagic;
  uint32_t version = kVersion;
  uint32_t options = 0;
  uint32_t reserved = 0;
  int64_t last_upload_attempt_time = 0;  // Seconds since 1970 UTC; 0 = never.
  UUID client_id;
};

static_assert(sizeof(SettingsData) == 40);
static_assert(offsetof(SettingsData, options) == 8);
static_assert(offsetof(SettingsData, last_upload_attempt_time) == 16);
static_assert(offsetof(SettingsData, client_id) == 24);

// The file's bytes.
std::string EncodeSettings(const SettingsData& data);

// Reads the first 40 bytes of `image`. False, with the reason in `*error`, when there are fewer,
// or when the magic or the version is not ours ("Settings magic is not 1263690867", "Settings
// version is not 1"); `*data` is then unspecified.
bool DecodeSettings(std::string_view image, SettingsData* data, std::string* error);

}  // namespace kerfmark
