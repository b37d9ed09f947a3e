#include "kerfmark/client/settings_data.h"

#include <bit>
#include <cstring>

namespace kerfmark {

// The layout in memory is the layout on disk: both platforms that build this are little-endian.
static_assert(std::endian::native == std::endian::little);

std::string EncodeSettings(const SettingsData& data) {
  std::string image(sizeof(data), '\0');
  memcpy(image.data(), &data, sizeof(data));
  return image;
}

bool DecodeSettings(std::string_view image, SettingsData* data, std::string* error) {
  if (image.size() < sizeof(*data)) {
    *error = "Settings file is short";
    return false;
  }
  memcpy(static_cast<void*>(data), image.data(), sizeof(*data));
  if (data->magic != SettingsData::kMagic) {
    *error = "Settings magic is not " + std::to_string(SettingsData::kMagic);
    return false;
  }
  if (data->version != SettingsData::kVersion) {
    *error = "Settings version is not " + std::to_string(SettingsData::kVersion);
    return false;
  }
  return true;
}

}  // namespace kerfmark
