#include "kerfmark/client/database_test_support.h"

#include <fstream>
#include <iterator>

namespace kerfmark {

DatabaseTest::DatabaseTest()
    : root_(folder_.path() / "db"), database_(CrashReportDatabase::Initialize(RootPath())) {
  EXPECT_NE(database_, nullptr);
}

std::filesystem::path DatabaseTest::DumpPath(const UUID& uuid) const {
  return root_ / "reports" / (uuid.ToString() + ".dmp");
}

UUID DatabaseTest::Commit(const std::string& contents) {
  std::unique_ptr<CrashReportDatabase::ReportWriter> writer;
  EXPECT_EQ(database_->OpenNewReport(&writer), CrashReportDatabase::kOk);
  EXPECT_TRUE(writer->writer()->Write(contents.data(), contents.size()));
  UUID uuid;
  EXPECT_EQ(database_->CommitNewReport(std::move(writer), &uuid), CrashReportDatabase::kOk);
  return uuid;
}

CrashReportDatabase::Report DatabaseTest::Find(const UUID& uuid) {
  CrashReportDatabase::Report report;
  EXPECT_EQ(database_->FindReport(uuid, &report), CrashReportDatabase::kOk);
  return report;
}

std::vector<CrashReportDatabase::Report> DatabaseTest::Pending() {
  std::vector<CrashReportDatabase::Report> reports;
  EXPECT_EQ(database_->GetPendingReports(&reports), CrashReportDatabase::kOk);
  return reports;
}

std::vector<CrashReportDatabase::Report> DatabaseTest::Completed() {
  std::vector<CrashReportDatabase::Report> reports;
  EXPECT_EQ(database_->GetCompletedReports(&reports), CrashReportDatabase::kOk);
  return reports;
}

// The executable's import slot for WriteFile, through which the file code linked in calls it.
extern "C" decltype(&::WriteFile) write_file_import asm("__imp_WriteFile");

FailingWriteFile::FailingWriteFile(int failing_call) : replaced_(write_file_import, &Write) {
  failing_call_ = failing_call;
  calls_ = 0;
  original_ = replaced_.original();
}

BOOL WINAPI FailingWriteFile::Write(HANDLE file, const void* data, DWORD size, DWORD* written,
                                    OVERLAPPED* overlapped) {
  if (++calls_ != failing_call_) return original_(file, data, size, written, overlapped);
  if (written != nullptr) *written = 0;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

}  // namespace kerfmark
