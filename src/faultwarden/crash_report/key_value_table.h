#pragma once

#include <cstddef>
#include <string_view>

namespace crash_reporter {

// The annotations that the host sets after the handler has started, in a fixed table that the
// crash handler reads out of this process's memory, at any time and without a lock. Its layout is
// therefore shared with the handler. Not thread-safe: its owner's lock guards it.
class KeyValueTable {
 public:
  static constexpr size_t kEntries = 64;
  static constexpr size_t kTextSize = 256;  // A key or value of at most 255 bytes and a NUL.

  struct Entry {
    char key[kTextSize];
    char value[kTextSize];
  };

  // Sets `key` to `value`, both cut after 255 bytes (a cut may fall inside a UTF-8 sequence). An
  // empty key, or one that starts with NUL, is ignored; an empty value is stored as such. Keys
  // compare on the bytes that the table keeps, so two keys that share their first 255 bytes are
  // one key. A new key finds no room in a full table and is dropped.
  //
  // A `value` whose data pointer is null removes `key` instead.
  void SetKeyValue(std::string_view key, std::string_view value);

  const Entry& entry(size_t index) const { return entries_[index]; }

 private:
  Entry* Find(std::string_view stored_key);

  Entry entries_[kEntries] = {};
};

static_assert(sizeof(KeyValueTable::Entry) == 512);
static_assert(offsetof(KeyValueTable::Entry, value) == 256);
static_assert(sizeof(KeyValueTable) == 32768);

}  // namespace crash_reporter
