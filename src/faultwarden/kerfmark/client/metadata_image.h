#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kerfmark/client/uuid.h"

// The format of the "metadata" file, which this library and the crash handler executable share:
// a header, an array of fixed-size records, and a table of the NUL-terminated UTF-8 strings that
// the records point into. Little-endian throughout.

namespace kerfmark {

struct MetadataHeader {
  static constexpr uint32_t kMagic = 0x4B52464D;  // "MFRK" on disk
  static constexpr uint32_t kVersion = 1;

  uint32_t magic;
  uint32_t version;
  uint32_t num_records;
  uint32_t reserved;  // Written as 0, not checked.
};

struct MetadataRecord {
  static constexpr uint8_t kUploaded = 1 << 0;
  static constexpr uint8_t kUploadRequested = 1 << 1;

  UUID uuid;
  uint32_t file_path_index;  // Into the string table: the dump file's name.
  uint32_t id_index;         // Into the string table: the crash server's report id, or empty.
  int64_t creation_time;     // Seconds since 1970 UTC.
  int64_t last_upload_attempt_time;
  int32_t upload_attempts;
  int32_t state;  // UploadState, kept as read even when it names none.
  uint8_t attributes;
  uint8_t reserved[7];
};

static_assert(sizeof(MetadataHeader) == 16);
static_assert(sizeof(MetadataRecord) == 56);
static_assert(offsetof(MetadataRecord, file_path_index) == 16);
static_assert(offsetof(MetadataRecord, id_index) == 20);
static_assert(offsetof(MetadataRecord, creation_time) == 24);
static_assert(offsetof(MetadataRecord, last_upload_attempt_time) == 32);
static_assert(offsetof(MetadataRecord, upload_attempts) == 40);
static_assert(offsetof(MetadataRecord, state) == 44);
static_assert(offsetof(MetadataRecord, attributes) == 48);

// What one record says, with its strings resolved.
struct MetadataEntry {
  UUID uuid;
  std::string file_name;  // UTF-8, the dump file's name in the reports folder.
  std::string id;         // UTF-8
  int64_t creation_time = 0;
  int64_t last_upload_attempt_time = 0;
  int32_t upload_attempts = 0;
  int32_t state = 0;
  bool uploaded = false;
  bool upload_on_request = false;

  bool operator==(const MetadataEntry&) const = default;
};

// The number of records that a header announces, or the reason why the file is unusable:
// "unexpected header", "record size out of range", or, when a file of `file_length` bytes cannot
// hold them, "failed to read records". Checked before anything is allocated for them.
struct HeaderCheck {
  uint32_t num_records = 0;
  const char* error = nullptr;
};
HeaderCheck CheckMetadataHeader(const MetadataHeader& header, uint64_t file_length);

// The entries of `num_records` records in `records` (56 bytes each) and of `string_table`.
struct ParsedEntries {
  std::vector<MetadataEntry> entries;
  // The names of the records that were left out because their file name is no plain name in the
  // reports folder. The other records stay.
  std::vector<std::string> refused_file_names;
  // "bad string table" or "invalid string table index", when nothing could be read.
  const char* error = nullptr;
};
ParsedEntries ParseMetadataRecords(std::string_view records, std::string_view string_table);

// True when `name` is one component that names a file inside its folder: not empty, "." or "..",
// without a separator or a colon (which would name a drive or a stream), and no device name such
// as "CON", "nul.dmp" or "COM1.txt", which Windows opens as the device in any folder.
bool IsPlainFileName(std::string_view name);

// The whole file for `entries`: header, records and string table. The table holds, record by
// record, the file name and then the id, each with its NUL.
std::string BuildMetadataImage(const std::vector<MetadataEntry>& entries);

// The entries that a whole image holds, as the file reader finds them; for tests and fuzzing.
ParsedEntries ParseMetadataImage(std::string_view image);

}  // namespace kerfmark
