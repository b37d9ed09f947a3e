// Commits reports into a database that other processes use at the same time, for the tests of the
// database's file locks. Usage: kerfmark_database_child FOLDER COUNT
//
// Every second report is also uploaded. Writes one line per report: "pending UUID" or
// "completed UUID", and exits with 0 when every operation succeeded.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kerfmark/client/crash_report_database.h"
#include "mini_ostrivel/base/utf_string_conversions.h"

namespace {

using kerfmark::CrashReportDatabase;

bool CommitOne(CrashReportDatabase& database, int index) {
  std::unique_ptr<CrashReportDatabase::ReportWriter> writer;
  if (database.OpenNewReport(&writer) != CrashReportDatabase::kOk) return false;
  const std::string dump = "dump " + std::to_string(index);
  if (!writer->writer()->Write(dump.data(), dump.size())) return false;
  kerfmark::UUID uuid;
  if (database.CommitNewReport(std::move(writer), &uuid) != CrashReportDatabase::kOk) return false;

  // Read between the writes, to meet the other processes' writes.
  std::vector<CrashReportDatabase::Report> pending;
  if (database.GetPendingReports(&pending) != CrashReportDatabase::kOk) return false;

  if (index % 2 == 1) {
    std::unique_ptr<const CrashReportDatabase::UploadReport> upload;
    if (database.AcquireUploadReport(uuid, &upload, false) != CrashReportDatabase::kOk) {
      return false;
    }
    if (database.RecordUploadResult(upload.get(), true, "id") != CrashReportDatabase::kOk) {
      return false;
    }
  }
  printf("%s %s\n", index % 2 == 1 ? "completed" : "pending", uuid.ToString().c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::unique_ptr<CrashReportDatabase> database =
      CrashReportDatabase::OpenExisting(base::FilePath(base::Utf8ToUtf16(argv[1])));
  if (!database) return 1;
  const int count = atoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    if (!CommitOne(*database, i)) return 1;
  }
  return 0;
}
