#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kerfmark/client/crash_report_database.h"
#include "kerfmark/client/database_test_support.h"
#include "support/child_process.h"

namespace kerfmark {
namespace {

using ::test_support::BuiltFile;
using ::test_support::ChildProcess;

std::set<std::string> UuidsOf(const std::vector<CrashReportDatabase::Report>& reports) {
  std::set<std::string> uuids;
  for (const auto& report : reports) uuids.insert(report.uuid.ToString());
  return uuids;
}

class CrashReportDatabaseProcessesTest : public DatabaseTest {};

TEST_F(CrashReportDatabaseProcessesTest, LosesAndDoublesNoRecordOfProcessesWritingAtOnce) {
  constexpr int kProcesses = 4;
  constexpr int kReportsEach = 25;
  std::vector<std::unique_ptr<ChildProcess>> children;
  children.reserve(kProcesses);
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(std::make_unique<ChildProcess>(
        BuiltFile("kerfmark_database_child.exe"),
        std::vector<std::string>{root().string(), std::to_string(kReportsEach)}));
  }
  // This process lists meanwhile, and never sees a record twice.
  for (int i = 0; i < 20; ++i) {
    const std::vector<CrashReportDatabase::Report> listed = Pending();
    EXPECT_EQ(UuidsOf(listed).size(), listed.size());
  }

  std::set<std::string> pending, completed;
  for (const auto& child : children) {
    ASSERT_EQ(child->Wait(), 0u) << child->Output();
    std::istringstream lines(child->Output());
    std::string state, uuid;
    while (lines >> state >> uuid) (state == "pending" ? pending : completed).insert(uuid);
  }
  EXPECT_EQ(pending.size() + completed.size(), kProcesses * kReportsEach);

  const std::vector<CrashReportDatabase::Report> listed_pending = Pending();
  const std::vector<CrashReportDatabase::Report> listed_completed = Completed();
  EXPECT_EQ(listed_pending.size(), pending.size());
  EXPECT_EQ(listed_completed.size(), completed.size());
  EXPECT_EQ(UuidsOf(listed_pending), pending);
  EXPECT_EQ(UuidsOf(listed_completed), completed);
  for (const auto& report : listed_completed) {
    EXPECT_TRUE(report.uploaded);
    EXPECT_EQ(report.upload_attempts, 1);
  }
}

}  // namespace
}  // namespace kerfmark
