// Whatever a damaged "metadata" file holds, reading it and writing back what was read gives an
// image that reads back the same, and no refused name gets through.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kerfmark/client/metadata_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kerfmark::BuildMetadataImage;
  using kerfmark::IsPlainFileName;
  using kerfmark::MetadataEntry;
  using kerfmark::ParsedEntries;
  using kerfmark::ParseMetadataImage;
  const ParsedEntries parsed =
      ParseMetadataImage(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parsed.error != nullptr && !parsed.entries.empty()) abort();
  for (const MetadataEntry& entry : parsed.entries) {
    if (!IsPlainFileName(entry.file_name)) abort();
  }
  const ParsedEntries again = ParseMetadataImage(BuildMetadataImage(parsed.entries));
  if (again.error != nullptr || again.entries != parsed.entries) abort();
  return 0;
}
