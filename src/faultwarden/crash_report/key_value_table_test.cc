/*
 * Checks the annotation table through its public calls, reading it back by scanning the raw
 * entries as the crash handler does. Each test fills a fresh table with SetKeyValue and compares
 * the slots in use, so it covers where a key lands as well as what it holds. The cases are the
 * limits of the fixed layout: 255 bytes of text, 64 entries, and the difference between an empty
 * and a null view.
 */
#include "crash_report/key_value_table.h"

#include <map>
#include <string>
#include <string_view>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// The entries in use, as the crash handler reads them: by index, up to each NUL.
std::map<size_t, std::pair<std::string, std::string>> Entries(const KeyValueTable& table) {
  // Keyed by slot index, so that a free slot shows as a gap and a test can tell which slot a key
  // took.
  std::map<size_t, std::pair<std::string, std::string>> entries;
  for (size_t i = 0; i < KeyValueTable::kEntries; ++i) {
    const KeyValueTable::Entry& entry = table.entry(i);
    if (entry.key[0] == '\0') continue;
    entries[i] = {std::string(entry.key, strnlen(entry.key, KeyValueTable::kTextSize)),
                  std::string(entry.value, strnlen(entry.value, KeyValueTable::kTextSize))};
  }
  return entries;
}

TEST(KeyValueTableTest, UpdatesAKeyInPlace) {
  KeyValueTable table;
  table.SetKeyValue("gpu", "first");
  table.SetKeyValue("other", "x");
  table.SetKeyValue("gpu", "second");
  EXPECT_THAT(Entries(table),
              ElementsAre(Pair(0, Pair("gpu", "second")), Pair(1, Pair("other", "x"))));
}

TEST(KeyValueTableTest, CutsKeysAndValuesAfter255Bytes) {
  KeyValueTable table;
  const std::string key255(255, 'k');
  table.SetKeyValue(key255, std::string(1000, 'v'));
  table.SetKeyValue(key255, "again");
  EXPECT_THAT(Entries(table), ElementsAre(Pair(0, Pair(key255, "again"))));
}

// A key longer than the table keeps is one key with what the table keeps of it, so that updates
// do not fill the table with copies of it.
TEST(KeyValueTableTest, MatchesALongKeyOnTheBytesItKeeps) {
  KeyValueTable table;
  const std::string key300(300, 'k');
  // 100 updates exceed the 64 entries: if each took a slot, "after" below would find no room.
  for (int i = 0; i < 100; ++i) table.SetKeyValue(key300, absl::StrCat(i));
  table.SetKeyValue("after", "kept");
  EXPECT_THAT(Entries(table), ElementsAre(Pair(0, Pair(key300.substr(0, 255), "99")),
                                          Pair(1, Pair("after", "kept"))));
  table.SetKeyValue(key300.substr(0, 255), "short");
  EXPECT_EQ(Entries(table)[0].second, "short");
}

TEST(KeyValueTableTest, DropsThe65thKeyAndStillUpdatesTheOthers) {
  KeyValueTable table;
  for (int i = 0; i < 64; ++i) table.SetKeyValue(absl::StrCat("key", i), "v");
  table.SetKeyValue("key64", "lost");
  // Keys fill the slots in order, so "key7" sits in slot 7 and is still found in the full table.
  table.SetKeyValue("key7", "updated");
  const auto entries = Entries(table);
  EXPECT_EQ(entries.size(), 64u);
  EXPECT_EQ(entries.at(7).second, "updated");
  for (const auto& [index, entry] : entries) EXPECT_NE(entry.first, "key64");
}

TEST(KeyValueTableTest, IgnoresEmptyKeysAndKeepsEmptyValues) {
  KeyValueTable table;
  table.SetKeyValue("", "x");
  // The explicit length is needed: built from the literal alone, the view would end at the NUL and
  // be empty.
  table.SetKeyValue(std::string_view("\0b", 2), "x");
  table.SetKeyValue(std::string_view(), "x");
  EXPECT_THAT(Entries(table), IsEmpty());
  table.SetKeyValue("k", "");
  EXPECT_THAT(Entries(table), ElementsAre(Pair(0, Pair("k", ""))));
}

TEST(KeyValueTableTest, ANullValueRemovesTheKeyAndFreesItsEntry) {
  KeyValueTable table;
  table.SetKeyValue("a", "1");
  table.SetKeyValue("b", "2");
  // A default view has a null data pointer and asks for removal; "" has a non-null one and is
  // stored as an empty value.
  table.SetKeyValue("a", std::string_view());
  // Removing an absent key changes nothing and takes no slot.
  table.SetKeyValue("missing", std::string_view());
  EXPECT_THAT(Entries(table), ElementsAre(Pair(1, Pair("b", "2"))));
  table.SetKeyValue("c", "3");
  // "c" takes slot 0, the first free one, while "b" stays in slot 1: entries never move to close a
  // gap.
  EXPECT_THAT(Entries(table), ElementsAre(Pair(0, Pair("c", "3")), Pair(1, Pair("b", "2"))));
}

}  // namespace
}  // namespace crash_reporter
