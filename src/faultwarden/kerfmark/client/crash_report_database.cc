#include "kerfmark/client/crash_report_database.h"

#include "kerfmark/util/file/directory_reader.h"
#include "kerfmark/util/file/filesystem.h"

namespace kerfmark {

base::FilePath CrashReportDatabase::AttachmentsFolder() {
  return DatabasePath().Append(L"attachments");
}

base::FilePath CrashReportDatabase::ReportAttachmentsFolder(const UUID& uuid) {
  return AttachmentsFolder().Append(uuid.ToWideString());
}

void CrashReportDatabase::RemoveReportAttachments(const UUID& uuid) {
  const base::FilePath folder = ReportAttachmentsFolder(uuid);
  if (!IsDirectory(folder, /*allow_symlinks=*/false)) return;
  DirectoryReader reader;
  if (!reader.Open(folder)) return;
  base::FilePath name;
  while (reader.NextFile(&name) == DirectoryReader::Result::kSuccess) {
    LoggingRemoveFile(folder.Append(name));
  }
  LoggingRemoveDirectory(folder);
}

}  // namespace kerfmark
