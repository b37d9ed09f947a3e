/*
 * Checks the metadata format from both sides: images built from entries must read back unchanged,
 * and images damaged by hand must be refused with the expected error. The helpers make entries
 * with distinct field values, bare headers, and raw records read straight from an image. Several
 * tests patch or cut an image at literal offsets (16 header bytes, 56 per record), so a change of
 * layout must be carried over to those numbers.
 */
#include "kerfmark/client/metadata_image.h"

#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace kerfmark {
namespace {

using ::testing::IsEmpty;

// Derives the fields from `tag` so that mixed-up fields or records show. Tag 1 gives state 1 and
// only `uploaded`, tag 2 gives state 2 and only `upload_on_request`, tag 3 gives state 0 and both
// flags.
MetadataEntry Entry(uint8_t tag, std::string file_name, std::string id = "") {
  MetadataEntry entry;
  entry.uuid.time_low = tag;
  entry.file_name = std::move(file_name);
  entry.id = std::move(id);
  entry.creation_time = 1700000000 + tag;
  entry.last_upload_attempt_time = tag;
  entry.upload_attempts = tag;
  entry.state = tag % 3;
  entry.uploaded = tag & 1;
  entry.upload_on_request = tag & 2;
  return entry;
}

// An image that ends after its header, whatever number of records it claims.
std::string Header(uint32_t magic, uint32_t version, uint32_t num_records) {
  const MetadataHeader header = {magic, version, num_records, 0};
  return std::string(reinterpret_cast<const char*>(&header), sizeof(header));
}

// Bypasses the parser to show the stored indexes and bits. It checks no bounds, so the image must
// hold the record.
MetadataRecord RecordAt(const std::string& image, size_t index) {
  MetadataRecord record;
  memcpy(static_cast<void*>(&record), image.data() + sizeof(MetadataHeader) + index * 56, 56);
  return record;
}

TEST(MetadataImageTest, ReadsBackWhatItWrites) {
  const std::vector<MetadataEntry> entries = {Entry(1, "a.dmp", "server-id"), Entry(2, "b.dmp"),
                                              Entry(3, "c.dmp", "x")};
  const ParsedEntries parsed = ParseMetadataImage(BuildMetadataImage(entries));
  EXPECT_EQ(parsed.error, nullptr);
  EXPECT_EQ(parsed.entries, entries);
  EXPECT_THAT(parsed.refused_file_names, IsEmpty());
}

TEST(MetadataImageTest, StoresEachRecordsNameAndIdInTurn) {
  const std::string image = BuildMetadataImage({Entry(1, "first"), Entry(2, "second")});
  const std::string table(image.substr(16 + size_t{2} * 56));
  // The length is given because the literal contains NULs: 5 + 1 for "first", 1 for its empty id,
  // 6 + 1 for "second" and 1 for the last id make 15.
  EXPECT_EQ(table, std::string("first\0\0second\0\0", 15));
  EXPECT_EQ(RecordAt(image, 0).file_path_index, 0u);
  EXPECT_EQ(RecordAt(image, 0).id_index, 6u);
  EXPECT_EQ(RecordAt(image, 1).file_path_index, 7u);
  // The last id is empty, so its index is that of the table's final NUL, 14.
  EXPECT_EQ(RecordAt(image, 1).id_index, table.size() - 1);
  EXPECT_EQ(image.substr(0, 12), std::string("MFRK\x01\0\0\0\x02\0\0\0", 12));
  EXPECT_EQ(BuildMetadataImage({}).size(), 16u);
}

TEST(MetadataImageTest, KeepsUnknownStatesAndDropsUnknownAttributeBits) {
  MetadataEntry entry = Entry(1, "a.dmp");
  entry.state = 77;
  std::string image = BuildMetadataImage({entry});
  image[16 + 48] = static_cast<char>(0xFD);  // Uploaded, requested and six unknown bits.
  const ParsedEntries parsed = ParseMetadataImage(image);
  ASSERT_EQ(parsed.entries.size(), 1u);
  EXPECT_EQ(parsed.entries[0].state, 77);
  // Of the two known bits, 0xFD (binary 11111101) has bit 0 set and bit 1 clear.
  EXPECT_TRUE(parsed.entries[0].uploaded);
  EXPECT_FALSE(parsed.entries[0].upload_on_request);
  // Writing the entry back stores only the bits that the entry can express.
  EXPECT_EQ(RecordAt(BuildMetadataImage(parsed.entries), 0).attributes, 1);
}

TEST(MetadataImageTest, RefusesDamagedFilesWhole) {
  const std::string one = BuildMetadataImage({Entry(1, "a.dmp")});
  std::string id_at_end = BuildMetadataImage({Entry(1, "a.dmp"), Entry(2, "b.dmp")});
  // The table holds 14 bytes, so its length is the first index out of range.
  const uint32_t table_length = static_cast<uint32_t>(id_at_end.size() - 16 - size_t{2} * 56);
  // Offset 20 in the second record is its `id_index`. The first record stays valid, which shows
  // that one bad index refuses them all.
  memcpy(id_at_end.data() + 16 + 56 + 20, &table_length, sizeof(table_length));
  // The cases cut `one`, 79 bytes long, at each boundary: inside the header, inside the record,
  // and just before the table. The two large counts lie on either side of the 32-bit limit:
  // 76,695,845 * 56 = 4,294,967,320 exceeds it by 25, while 76,695,844 passes and then fails on
  // the file's length.
  const struct {
    std::string image;
    const char* error;
  } kCases[] = {
      {"x", "failed to read header"},
      {one.substr(0, 15), "failed to read header"},
      {Header(0x4B52464E, 1, 0), "unexpected header"},
      {Header(0x4B52464D, 2, 0), "unexpected header"},
      {Header(0x4B52464D, 1, 76'695'845), "record size out of range"},
      // A small file that claims many records is refused before anything is allocated for them.
      {Header(0x4B52464D, 1, 76'695'844), "failed to read records"},
      {one.substr(0, 16 + 55), "failed to read records"},
      {one.substr(0, 16 + 56), "bad string table"},
      {one.substr(0, one.size() - 1) + "x", "bad string table"},
      {id_at_end, "invalid string table index"},
  };
  for (const auto& [image, error] : kCases) {
    const ParsedEntries parsed = ParseMetadataImage(image);
    EXPECT_STREQ(parsed.error, error) << image.size();
    EXPECT_THAT(parsed.entries, IsEmpty()) << error;
  }
  // Without records no string table is needed.
  EXPECT_EQ(ParseMetadataImage(Header(0x4B52464D, 1, 0)).error, nullptr);
  EXPECT_EQ(ParseMetadataImage("").error, nullptr);
}

TEST(MetadataImageTest, SkipsRecordsWhoseNameIsNoFileInTheReportsFolder) {
  const std::vector<std::string> kBadNames = {
      "", ".", "..", "..\\metadata", "a/b", "C:\\x", "C:x", "a.dmp:stream", "\\\\srv\\share",
      // Devices, which Windows opens in any folder and with any extension.
      "CON", "NUL", "nul.dmp", "AUX.txt", "prn", "COM1", "lpt9.dmp", "Con .dmp", "COM\xC2\xB9"};
  const std::vector<std::string> kGoodNames = {"kept.dmp", "CONSOLE.dmp", "COM0", "COM10",
                                               "LPT",      "nul_1.dmp",   "x.nul"};
  std::vector<MetadataEntry> entries;
  entries.reserve(kGoodNames.size() + kBadNames.size() + 1);
  for (const std::string& name : kGoodNames) entries.push_back(Entry(1, name));
  for (const std::string& name : kBadNames) entries.push_back(Entry(2, name));
  // A good record after the bad ones shows that reading goes on past a refusal.
  entries.push_back(Entry(3, "also kept.dmp"));
  const ParsedEntries parsed = ParseMetadataImage(BuildMetadataImage(entries));
  EXPECT_EQ(parsed.error, nullptr);
  std::vector<std::string> kept;
  kept.reserve(parsed.entries.size());
  for (const MetadataEntry& entry : parsed.entries) kept.push_back(entry.file_name);
  std::vector<std::string> expected = kGoodNames;
  expected.push_back("also kept.dmp");
  EXPECT_EQ(kept, expected);
  // Refused names are reported in record order, the empty one included.
  EXPECT_EQ(parsed.refused_file_names, kBadNames);
}

}  // namespace
}  // namespace kerfmark
