#include "vek/base/port/log_entry_writer.h"

#include "gtest/gtest.h"

namespace vek::port {
namespace {

TEST(LogEntryWriterTest, NamesTheSeverityBeforeTheMessage) {
  const struct {
    int32_t severity;
    std::string_view line;
  } kCases[] = {
      {0, "INFO hello\n"},
      {1, "WARNING hello\n"},
      {2, "ERROR hello\n"},
      {3, "FATAL hello\n"},
      {4, "DFATAL hello\n"},
      {5, "<Unknown severity> hello\n"},
      {-1, "<Unknown severity> hello\n"},
  };
  const std::unique_ptr<LogEntryWriter> writer = CreateDefaultLogEntryWriter();
  for (const auto& [severity, line] : kCases) {
    testing::internal::CaptureStderr();
    writer->Write(severity, "hello");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line) << severity;
  }
}

}  // namespace
}  // namespace vek::port
