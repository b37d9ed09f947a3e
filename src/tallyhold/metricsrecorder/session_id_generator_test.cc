/*
 * Four threads each draw 200 identifiers from a generator of their own, then the main thread
 * checks that all are 36 lowercase letters and that no two are equal.
 */
#include "metricsrecorder/session_id_generator.h"

#include <string>
#include <thread>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace zorv::games::metricsrecorder {
namespace {

// Recorders that a host replaced keep running, so generators of several recorders draw at once.
TEST(BaseSessionIdGeneratorTest, GeneratorsOfManyRecordersDrawDistinctLetterStringsAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kIdsPerThread = 200;
  std::vector<std::vector<std::string>> ids(kThreads);
  {
    // A jthread joins when destroyed, so the end of this block waits for all the draws, and the
    // checks below read `ids` only after the last write.
    std::vector<std::jthread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&ids, t] {
        BaseSessionIdGenerator generator;
        // Each thread appends only to its own slot, so `ids` needs no lock.
        for (int i = 0; i < kIdsPerThread; ++i) ids[t].push_back(generator.Generate());
      });
    }
  }
  absl::flat_hash_set<std::string> distinct;
  for (const auto& of_thread : ids) {
    for (const std::string& id : of_thread) {
      EXPECT_THAT(
          id, testing::AllOf(testing::SizeIs(36),
                             testing::Each(testing::AllOf(testing::Ge('a'), testing::Le('z')))));
      distinct.insert(id);
    }
  }
  EXPECT_EQ(distinct.size(), size_t{kThreads} * kIdsPerThread);
}

}  // namespace
}  // namespace zorv::games::metricsrecorder
