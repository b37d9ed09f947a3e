#include "kerfmark/client/crash_report_database.h"
#include "kerfmark/util/file/filesystem.h"

namespace kerfmark {

CrashReportDatabase::ReportWriter::FileRemovalGuard::~FileRemovalGuard() {
  if (!path_.empty()) LoggingRemoveFile(path_);
}

void CrashReportDatabase::ReportWriter::FileRemovalGuard::reset(const base::FilePath& path) {
  if (!path_.empty()) LoggingRemoveFile(path_);
  path_ = path;
}

base::FilePath CrashReportDatabase::ReportWriter::FileRemovalGuard::release() {
  base::FilePath path = path_;
  path_ = base::FilePath();
  return path;
}

CrashReportDatabase::ReportWriter::ReportWriter() = default;

CrashReportDatabase::ReportWriter::~ReportWriter() = default;

bool CrashReportDatabase::ReportWriter::Initialize(CrashReportDatabase* database,
                                                   const base::FilePath& folder,
                                                   const std::wstring& extension) {
  database_ = database;
  if (!uuid_.GenerateVersion4()) return false;
  const base::FilePath path = folder.Append(uuid_.ToWideString() + extension);
  if (!writer_.Open(path, FileWriteMode::kCreateOrFail, FilePermissions::kOwnerOnly)) return false;
  file_remover_.reset(path);
  return true;
}

}  // namespace kerfmark
