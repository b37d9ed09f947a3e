/*
 * Runs the event builder alone, then the logger over a real in-memory store, reading back what was
 * stored. A fake clock makes the event times exact.
 */
#include "zorvlog/cplusplus/drayfell_logger.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/time/fake_clock.h"
#include "zorvlog/cplusplus/in_memory_log_store.h"
#include "zorvlog/cplusplus/log_event_builder.h"
#include "zorvlog/cplusplus/log_store.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace wireless_kelvane_zorv_zorvlog {
namespace {

using ::testing::ElementsAre;

// Stores are shared by context throughout the process, so each test needs an account name of its
// own. The result is dereferenced unchecked because GetOrCreate never fails.
LogStore* StoreFor(std::string_view account) {
  LogStoreConfig config;
  config.context.set_account_name(std::string(account));
  config.max_batch_events = 1000;
  return *InMemoryLogStore::GetOrCreate(config);
}

// Copies the events out and leaves them in the store. An error and an empty store both give an
// empty vector.
std::vector<LogEvent> Stored(LogStore* store) {
  absl::StatusOr<std::unique_ptr<LogEventSet>> batch = store->ReadBatch();
  if (!batch.ok() || *batch == nullptr) return {};
  return (*batch)->log_events();
}

TEST(LogEventBuilderTest, KeepsTheEventTimeInMillisecondsRoundedDown) {
  const struct {
    absl::Time time;
    int64_t millis;
  } kCases[] = {
      {absl::UnixEpoch() + absl::Microseconds(1'999'900), 1999},
      {absl::UnixEpoch() - absl::Microseconds(500), -1},
  };
  // 1,999,900 microseconds are 1999.9 ms and give 1999. Half a millisecond before the epoch gives
  // -1, where truncation toward zero would give 0.
  for (const auto& [time, millis] : kCases) {
    EXPECT_EQ(LogEventBuilder(time).ToLogEvent()->event_time_ms(), millis) << time;
  }
}

TEST(LogEventBuilderTest, AlwaysSetsTheSourceExtensionAndNothingThatWasNotGiven) {
  const std::unique_ptr<LogEvent> event = LogEventBuilder(absl::UnixEpoch()).ToLogEvent();
  // Presence is checked apart from the value, because an unset field would read as empty too.
  EXPECT_TRUE(event->has_source_extension());
  EXPECT_EQ(event->source_extension(), "");
  EXPECT_FALSE(event->has_experiment_ids());
  // Only the time and the source extension.
  EXPECT_EQ(event->ByteSizeLong(), 4u);
}

TEST(LogEventBuilderTest, CarriesTheLastTokenAsTheOnlyOneEvenWhenEmpty) {
  LogEventBuilder builder(absl::UnixEpoch());
  // The explicit length of 11 keeps the null byte and what follows it; without it the string would
  // end after "batch".
  builder.SetSourceExtension(std::string("batch\0bytes", 11));
  builder.SetExperimentTokens("first");
  builder.SetExperimentTokens("");

  const std::unique_ptr<LogEvent> event = builder.ToLogEvent();
  EXPECT_EQ(event->source_extension(), std::string("batch\0bytes", 11));
  EXPECT_THAT(event->experiment_ids().encrypted_blob(), ElementsAre(""));
}

TEST(DrayfellLoggerTest, StoresTheEventOfTheBuilderWithTheTimeOfItsMaking) {
  util::FakeClock clock(absl::FromUnixMillis(1234));
  LogStore* store = StoreFor("logger");
  DrayfellLogger logger(store, &clock);

  // The builder takes 1234 here. The clock then moves on by 1000 ms, so the event that the text
  // overload makes below gets 2234.
  std::unique_ptr<LogEventBuilder> builder = logger.NewLogEvent();
  builder->SetSourceExtension("first");
  clock.Advance(absl::Seconds(1));  // The time is the builder's, not the storing's.
  ASSERT_TRUE(logger.Log(std::move(builder)).ok());
  ASSERT_TRUE(logger.Log("second").ok());

  const std::vector<LogEvent> events = Stored(store);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event_time_ms(), 1234);
  EXPECT_EQ(events[0].source_extension(), "first");
  EXPECT_EQ(events[1].event_time_ms(), 2234);
  EXPECT_EQ(events[1].source_extension(), "second");
}

TEST(DrayfellLoggerTest, RefusesANullBuilder) {
  LogStore* store = StoreFor("null builder");
  DrayfellLogger logger(store);
  // The typed null pointer picks the builder overload; a bare nullptr would fit both overloads.
  EXPECT_EQ(logger.Log(std::unique_ptr<LogEventBuilder>()),
            absl::InvalidArgumentError("Log event is null"));
  EXPECT_TRUE(Stored(store).empty());
}

}  // namespace
}  // namespace wireless_kelvane_zorv_zorvlog
