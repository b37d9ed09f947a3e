/*
 * Checks event order with listeners that write to one shared vector, reference counting with a
 * tracer that drops its events, and the counting sink with lines sent to it alone. Deleting a
 * referenced tracer ends the process, so that case runs as a death test.
 */
#include "base/tracer.h"

#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/log/log.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace base {
namespace {

using ::testing::ElementsAre;

class RecordingListener : public TraceListener {
 public:
  explicit RecordingListener(std::vector<std::string>* events, std::string name)
      : events_(events), name_(std::move(name)) {}
  void OnEvent(absl::string_view event) override {
    events_->push_back(name_ + ":" + std::string(event));
  }

 private:
  // Not owned; the vector must outlive the listener. Sharing one between listeners is what makes
  // the order across them visible.
  std::vector<std::string>* events_;
  std::string name_;
};

TEST(TracerTest, MultiplexerHandsEachEventToBothListenersInOrder) {
  std::vector<std::string> events;
  RecordingListener first(&events, "first");
  RecordingListener second(&events, "second");
  TraceMultiplexer multiplexer(&first, &second);
  multiplexer.OnEvent("a");
  multiplexer.OnEvent("b");
  EXPECT_THAT(events, ElementsAre("first:a", "second:a", "first:b", "second:b"));
}

TEST(TracerTest, ReportsItsLastReference) {
  NoOpTracer tracer;
  tracer.Ref();
  tracer.Ref();
  tracer.OnEvent("dropped");
  // Two references were taken, so the count goes from 2 to 1 here and to 0 on the next call. The
  // tracer's destructor needs that 0 when the test ends.
  EXPECT_FALSE(tracer.Unref());
  EXPECT_TRUE(tracer.Unref());
}

TEST(TracerDeathTest, EndsTheProcessWhenDeletedWhileReferenced) {
  EXPECT_DEATH(
      {
        auto* tracer = new NoOpTracer;
        tracer->Ref();
        delete tracer;
      },
      "Deleting a Tracer with a non-zero refcount");
}

TEST(CountingLogSinkTest, CountsLinesAndTheirBytesPerSeverity) {
  CountingLogSink sink;
  // ToSinkOnly bypasses the registered sinks, so the sink needs no registration.
  LOG(INFO).ToSinkOnly(&sink) << "four";
  LOG(WARNING).ToSinkOnly(&sink) << "one";
  LOG(WARNING).ToSinkOnly(&sink) << "two22";
  EXPECT_EQ(sink.messages(absl::LogSeverity::kInfo), 1);
  EXPECT_EQ(sink.bytes(absl::LogSeverity::kInfo), 4);
  EXPECT_EQ(sink.messages(absl::LogSeverity::kWarning), 2);
  // 3 bytes for "one" and 5 for "two22"; neither prefix nor newline counts.
  EXPECT_EQ(sink.bytes(absl::LogSeverity::kWarning), 8);
  EXPECT_EQ(sink.messages(absl::LogSeverity::kError), 0);
}

}  // namespace
}  // namespace base
