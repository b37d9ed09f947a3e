/*
 * Exercises the fingerprint, the in-memory store and its batches through the public interface.
 * Helpers make a store for a named account, fill it with events numbered by their time, and turn a
 * batch back into those numbers, so that a test can compare plain lists. Because reading leaves
 * the events in place, the tests read repeatedly and call Remove where events are to go.
 */
#include "zorvlog/cplusplus/in_memory_log_store.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "base/captured_log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "zorvlog/cplusplus/fingerprint.h"
#include "zorvlog/cplusplus/log_store.h"
#include "zorvlog/cplusplus/proto/log_context.pb.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace wireless_kelvane_zorv_zorvlog {
namespace {

using ::base::CapturedLog;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Stores live as long as the process: each test names a context of its own.
LogStoreConfig ConfigFor(std::string_view account, int32_t max_batch_events = 1000) {
  LogStoreConfig config;
  config.context.set_account_name(std::string(account));
  config.context.set_log_source(LogSourceEnum::TESSELWICK_RECORDER);
  config.max_batch_events = max_batch_events;
  return config;
}

// Asking again for the same account returns the same store with the new limit. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
InMemoryLogStore* StoreFor(std::string_view account, int32_t max_batch_events = 1000) {
  absl::StatusOr<InMemoryLogStore*> store =
      InMemoryLogStore::GetOrCreate(ConfigFor(account, max_batch_events));
  EXPECT_TRUE(store.ok()) << store.status();
  return *store;
}

// Events are told apart by their time.
void AddEvents(LogStore* store, int64_t first, int64_t count) {
  // Adds the times from first up to, but not including, first + count. A failed ASSERT leaves only
  // this helper, not the test that called it.
  for (int64_t time = first; time < first + count; ++time) {
    auto event = std::make_unique<LogEvent>();
    event->set_event_time_ms(time);
    ASSERT_TRUE(store->Add(std::move(event)).ok());
  }
}

// Keeps the order of the batch, so comparisons check order as well as content.
std::vector<int64_t> Times(const LogEventSet& batch) {
  std::vector<int64_t> times;
  for (const LogEvent& event : batch.log_events()) times.push_back(event.event_time_ms());
  return times;
}

std::vector<int64_t> Range(int64_t first, int64_t count) {
  std::vector<int64_t> range;
  for (int64_t value = first; value < first + count; ++value) range.push_back(value);
  return range;
}

// A read error is recorded as a test failure and then looks like an empty store, since both give
// null.
std::unique_ptr<LogEventSet> ReadBatch(LogStore* store) {
  absl::StatusOr<std::unique_ptr<LogEventSet>> batch = store->ReadBatch();
  EXPECT_TRUE(batch.ok()) << batch.status();
  return batch.ok() ? *std::move(batch) : nullptr;
}

TEST(FingerprintTest, IsThePortableHashOfTheBytes) {
  const struct {
    std::string_view bytes;
    uint64_t fingerprint;
  } kCases[] = {
      {"", 0x9ae16a3b2f904014},
      {"abc", 0x24a5b3a074e7f332},
  };
  // Fixed values would reveal a switch to another hash or a change of the mask, either of which
  // would alter the keys of the stores.
  for (const auto& [bytes, fingerprint] : kCases) EXPECT_EQ(Fingerprint64(bytes), fingerprint);
}

TEST(InMemoryLogStoreTest, AnEmptyStoreGivesNoBatch) {
  InMemoryLogStore* store = StoreFor("empty");
  absl::StatusOr<std::unique_ptr<LogEventSet>> batch = store->ReadBatch();
  // The status and the pointer are checked apart: having nothing to read is a success, not an
  // error.
  ASSERT_TRUE(batch.ok());
  EXPECT_EQ(*batch, nullptr);
}

TEST(InMemoryLogStoreTest, ABacklogDrainsOldestFirstInBatchesOfTheLimit) {
  InMemoryLogStore* store = StoreFor("backlog");
  // With a limit of 1000, the 1500 events come as 0 to 999, then 1000 to 1499, and then no batch.
  AddEvents(store, 0, 1500);

  std::unique_ptr<LogEventSet> first = ReadBatch(store);
  ASSERT_NE(first, nullptr);
  EXPECT_THAT(Times(*first), ElementsAreArray(Range(0, 1000)));
  EXPECT_THAT(first->serialized_events(), IsEmpty());
  // Reading is not taking: the same events come again until they are removed.
  EXPECT_THAT(Times(*ReadBatch(store)), ElementsAreArray(Range(0, 1000)));

  // Only now do the first 1000 leave the store, which lets the next read begin at 1000.
  store->Remove(std::move(first));
  std::unique_ptr<LogEventSet> second = ReadBatch(store);
  ASSERT_NE(second, nullptr);
  EXPECT_THAT(Times(*second), ElementsAreArray(Range(1000, 500)));
  store->Remove(std::move(second));
  EXPECT_EQ(ReadBatch(store), nullptr);
}

TEST(InMemoryLogStoreTest, RemoveForgetsOnlyTheEventsOfItsBatch) {
  InMemoryLogStore* store = StoreFor("remove");
  AddEvents(store, 0, 2);
  std::unique_ptr<LogEventSet> batch = ReadBatch(store);
  // Both batches hold copies of events 0 and 1 with the same ids, so removing the second one finds
  // nothing left to erase.
  std::unique_ptr<LogEventSet> same_again = ReadBatch(store);
  AddEvents(store, 2, 1);  // Arrives while the batch is out.

  store->Remove(std::move(batch));
  store->Remove(std::move(same_again));  // Its events are gone already.
  store->Remove(nullptr);
  // Event 2 was in neither batch and must survive all three calls.
  EXPECT_THAT(Times(*ReadBatch(store)), ElementsAreArray({2}));
}

TEST(InMemoryLogStoreTest, RefusesANullEvent) {
  InMemoryLogStore* store = StoreFor("null");
  EXPECT_EQ(store->Add(nullptr).code(), absl::StatusCode::kInvalidArgument);
  // The refused event must leave nothing behind, not even a null entry that a later read would
  // dereference.
  EXPECT_EQ(ReadBatch(store), nullptr);
}

TEST(InMemoryLogStoreTest, ContextsThatSerializeAlikeShareOneStore) {
  InMemoryLogStore* store = StoreFor("shared", 1000);
  AddEvents(store, 0, 3);
  // The later config's limit wins.
  EXPECT_EQ(StoreFor("shared", 2), store);
  // Three events are pending, but the limit is now 2, so only the oldest two are read.
  EXPECT_THAT(Times(*ReadBatch(store)), ElementsAreArray({0, 1}));

  LogStoreConfig with_empty_cookie = ConfigFor("shared");
  // A field set to an empty value still counts as set and is written out. The bytes therefore
  // differ from those of the context without it, and a separate, empty store is made.
  with_empty_cookie.context.set_brenmoss_cookie("");
  absl::StatusOr<InMemoryLogStore*> other = InMemoryLogStore::GetOrCreate(with_empty_cookie);
  ASSERT_TRUE(other.ok());
  EXPECT_NE(*other, store);
  EXPECT_EQ(ReadBatch(*other), nullptr);
}

TEST(InMemoryLogStoreTest, KeepsTheContextThatItServes) {
  LogStoreConfig config = ConfigFor("context");
  config.context.mutable_client_info()->set_client_type(ClientInfo::TESSELWICK);
  absl::StatusOr<InMemoryLogStore*> store = InMemoryLogStore::GetOrCreate(config);
  ASSERT_TRUE(store.ok());
  // The contexts are compared by their serialized bytes, the same measure by which the store tells
  // them apart.
  EXPECT_EQ((*store)->GetLogContext().SerializeAsString(), config.context.SerializeAsString());
}

TEST(InMemoryLogStoreTest, RefusesAConfigOfAnotherContext) {
  InMemoryLogStore* store = StoreFor("mine", 1);
  AddEvents(store, 0, 2);
  // Capturing starts after the setup, so the one expected line can only come from the update.
  CapturedLog log;
  store->UpdateConfig(ConfigFor("theirs", 1000));
  // An ASSERT, because the next line reads the first captured entry and needs it to exist.
  ASSERT_THAT(log.texts(), ElementsAre("Updating a log store config with different log context."));
  EXPECT_EQ(log.lines()[0].severity, absl::LogSeverity::kError);
  EXPECT_EQ(store->GetLogContext().account_name(), "mine");
  // The limit must still be 1: had the refused config's 1000 been taken, event 1 would be read
  // too.
  EXPECT_THAT(Times(*ReadBatch(store)), ElementsAreArray({0}));
}

// One event is given with no ids. The expected text is a regular expression, hence the escaped
// dots and parentheses, and it includes the checked condition itself, so renaming the
// constructor's parameters would break this test.
TEST(InMemoryLogEventSetDeathTest, EndsTheProcessForEventsWithoutTheirIds) {
  EXPECT_DEATH(InMemoryLogEventSet({LogEvent()}, {}),
               "log_events\\.size\\(\\) == ids\\.size\\(\\) The size of log_event does not "
               "march the size of ids");
}

}  // namespace
}  // namespace wireless_kelvane_zorv_zorvlog
