/*
 * Turns report entries into the bytes of the metadata file and back, copying fixed-size structs
 * and resolving the strings they point to. Reading goes through three gates in order: the header
 * check bounds the record count by the file's length, the record parser checks the string table
 * and each index, and the file-name check drops single entries. A failure at either of the first
 * two gates yields an error and no entries. Writing appends records and strings side by side, so
 * that each record's indexes are known when it is stored.
 */
#include "kerfmark/client/metadata_image.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace kerfmark {
namespace {

// The structs are copied to and from the file byte for byte, so the file is little-endian only
// because the host is.
static_assert(std::endian::native == std::endian::little);

// With 56-byte records this allows at most 76,695,844 of them: 4,294,967,264 bytes fit in 32 bits,
// one record more does not.
constexpr uint64_t kMaxRecordBytes = std::numeric_limits<uint32_t>::max();

// The string that starts at `index` and runs to its NUL, which a valid table always has.
std::string StringAt(std::string_view table, uint32_t index) {
  // `substr` throws when `index` lies past the end, so callers check it first. An index may also
  // point into the middle of a string and then yields its tail.
  const std::string_view rest = table.substr(index);
  return std::string(rest.substr(0, rest.find('\0')));
}

// The index is the table's size before the append. `text` must hold no NUL of its own, or reading
// would stop there and lose the rest.
uint32_t AppendToStringTable(std::string* table, const std::string& text) {
  const auto index = static_cast<uint32_t>(table->size());
  table->append(text);
  table->push_back('\0');
  return index;
}

// `T` must be trivially copyable and without implicit padding, since every byte of it lands in the
// file.
template <typename T>
void AppendBytes(const T& value, std::string* out) {
  out->append(reinterpret_cast<const char*>(&value), sizeof(value));
}

// True when Windows opens `name` as a device in whatever folder it lies, such as "nul.dmp".
bool NamesADevice(std::string_view name) {
  // Windows reads the part before the first dot, less trailing blanks, as the device's name.
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // Folds ASCII letters only and without the locale, so the bytes of UTF-8 characters stay as they
  // are.
  for (char& c : stem) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
  const std::string_view number = std::string_view(stem).substr(3);
  // COM1 to COM9, LPT1 to LPT9, and the same with a superscript 1, 2 or 3.
  return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

HeaderCheck CheckMetadataHeader(const MetadataHeader& header, uint64_t file_length) {
  if (header.magic != MetadataHeader::kMagic || header.version != MetadataHeader::kVersion) {
    return {0, "unexpected header"};
  }
  // Widened before multiplying, because a 32-bit product could wrap and make a huge count look
  // small.
  const uint64_t record_bytes = uint64_t{header.num_records} * sizeof(MetadataRecord);
  if (record_bytes > kMaxRecordBytes) return {0, "record size out of range"};
  // The `min` keeps the subtraction from wrapping when the file is shorter than a header. For one
  // record in a 71-byte file, 56 > 71 - 16 = 55, so it is refused.
  if (record_bytes > file_length - std::min<uint64_t>(file_length, sizeof(MetadataHeader))) {
    return {0, "failed to read records"};
  }
  return {header.num_records, nullptr};
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string_view::npos && !NamesADevice(name);
}

ParsedEntries ParseMetadataRecords(std::string_view records, std::string_view string_table) {
  ParsedEntries parsed;
  // A final NUL guarantees that a string starting at any index inside the table ends inside it
  // too.
  if (string_table.empty() || string_table.back() != '\0') {
    parsed.error = "bad string table";
    return parsed;
  }
  // Bytes after the last whole record are ignored.
  const size_t count = records.size() / sizeof(MetadataRecord);
  const auto record_at = [records](size_t i) {
    MetadataRecord record;
    // Copied out rather than cast in place, as `records` may start at an address that is not
    // aligned for the struct.
    memcpy(static_cast<void*>(&record), records.data() + i * sizeof(record), sizeof(record));
    return record;
  };
  // Every index is checked before anything is built, so that records that are refused together
  // cost no memory.
  for (size_t i = 0; i < count; ++i) {
    const MetadataRecord record = record_at(i);
    // The last valid index is size - 1, the final NUL, which reads as an empty string.
    if (record.file_path_index >= string_table.size() || record.id_index >= string_table.size()) {
      parsed.error = "invalid string table index";
      return parsed;
    }
  }
  std::vector<MetadataEntry> entries;
  entries.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const MetadataRecord record = record_at(i);
    MetadataEntry entry;
    entry.uuid = record.uuid;
    entry.file_name = StringAt(string_table, record.file_path_index);
    entry.id = StringAt(string_table, record.id_index);
    entry.creation_time = record.creation_time;
    entry.last_upload_attempt_time = record.last_upload_attempt_time;
    entry.upload_attempts = record.upload_attempts;
    entry.state = record.state;
    entry.uploaded = record.attributes & MetadataRecord::kUploaded;
    entry.upload_on_request = record.attributes & MetadataRecord::kUploadRequested;
    if (!IsPlainFileName(entry.file_name)) {
      // A refused name costs only its own record and sets no error.
      parsed.refused_file_names.push_back(entry.file_name);
      continue;
    }
    entries.push_back(std::move(entry));
  }
  parsed.entries = std::move(entries);
  return parsed;
}

std::string BuildMetadataImage(const std::vector<MetadataEntry>& entries) {
  const MetadataHeader header = {MetadataHeader::kMagic, MetadataHeader::kVersion,
                                 static_cast<uint32_t>(entries.size()), 0};
  std::string records;
  records.reserve(entries.size() * sizeof(MetadataRecord));
  std::string table;
  for (const MetadataEntry& entry : entries) {
    // Zeroing first gives the reserved bytes a fixed value, so equal entries produce equal images.
    MetadataRecord record = {};
    record.uuid = entry.uuid;
    record.file_path_index = AppendToStringTable(&table, entry.file_name);
    record.id_index = AppendToStringTable(&table, entry.id);
    record.creation_time = entry.creation_time;
    record.last_upload_attempt_time = entry.last_upload_attempt_time;
    record.upload_attempts = entry.upload_attempts;
    record.state = entry.state;
    record.attributes = (entry.uploaded ? MetadataRecord::kUploaded : 0) |
                        (entry.upload_on_request ? MetadataRecord::kUploadRequested : 0);
    AppendBytes(record, &records);
  }
  std::string image;
  image.reserve(sizeof(header) + records.size() + table.size());
  AppendBytes(header, &image);
  return image.append(records).append(table);
}

ParsedEntries ParseMetadataImage(std::string_view image) {
  ParsedEntries parsed;
  // An empty file counts as one without entries, not as a damaged one.
  if (image.empty()) return parsed;
  MetadataHeader header;
  if (image.size() < sizeof(header)) {
    parsed.error = "failed to read header";
    return parsed;
  }
  memcpy(&header, image.data(), sizeof(header));
  const HeaderCheck check = CheckMetadataHeader(header, image.size());
  if (check.error != nullptr) {
    parsed.error = check.error;
    return parsed;
  }
  // Must come before the record parser, which refuses an empty string table: an image built from
  // no entries is a bare 16-byte header.
  if (check.num_records == 0) return parsed;
  const size_t record_bytes = size_t{check.num_records} * sizeof(MetadataRecord);
  // The header check has shown that the records fit, so neither `substr` can throw. An image that
  // ends right after its records gives an empty table, which the parser refuses.
  return ParseMetadataRecords(image.substr(sizeof(header), record_bytes),
                              image.substr(sizeof(header) + record_bytes));
}

}  // namespace kerfmark
