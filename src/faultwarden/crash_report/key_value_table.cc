#include "crash_report/key_value_table.h"

#include <algorithm>
#include <cstring>

namespace crash_reporter {
namespace {

constexpr size_t kMaxText = KeyValueTable::kTextSize - 1;

void Store(std::string_view text, char (&field)[KeyValueTable::kTextSize]) {
  const size_t length = std::min(text.size(), kMaxText);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

}  // namespace

KeyValueTable::Entry* KeyValueTable::Find(std::string_view stored_key) {
  for (Entry& entry : entries_) {
    if (entry.key[stored_key.size()] == '\0' &&
        std::strncmp(entry.key, stored_key.data(), stored_key.size()) == 0) {
      return &entry;
    }
  }
  return nullptr;
}

void KeyValueTable::SetKeyValue(std::string_view key, std::string_view value) {
  if (key.data() == nullptr || key.empty()) return;
  // A longer key is matched on what the table keeps of it, so that each update of it finds the
  // entry that the first one took instead of filling the table with copies.
  const std::string_view stored_key = key.substr(0, kMaxText);

  if (value.data() == nullptr) {
    if (Entry* entry = Find(stored_key)) {
      entry->key[0] = '\0';
      entry->value[0] = '\0';
    }
    return;
  }

  if (key[0] == '\0') return;
  if (Entry* entry = Find(stored_key)) {
    Store(value, entry->value);
    return;
  }
  for (Entry& entry : entries_) {
    if (entry.key[0] != '\0') continue;
    // The value first: the handler takes an entry to be free until its key has a first byte.
    Store(value, entry.value);
    Store(stored_key, entry.key);
    return;
  }
}

}  // namespace crash_reporter
