#include "kerfmark/client/crash_report_database.h"
#include "kerfmark/util/file/directory_reader.h"
#include "mini_ostrivel/base/utf_string_conversions.h"

namespace kerfmark {

CrashReportDatabase::UploadReport::UploadReport() : reader_(std::make_unique<FileReader>()) {}

CrashReportDatabase::UploadReport::~UploadReport() {
  if (database_ != nullptr) database_->RecordUploadResult(this, false, std::string());
}

bool CrashReportDatabase::UploadReport::Initialize(const base::FilePath& path,
                                                   CrashReportDatabase* database) {
  database_ = database;
  OpenAttachments();
  return reader_->Open(path);
}

void CrashReportDatabase::UploadReport::OpenAttachments() {
  const base::FilePath folder = database_->ReportAttachmentsFolder(uuid);
  DirectoryReader directory;
  if (!directory.Open(folder)) return;
  base::FilePath name;
  while (directory.NextFile(&name) == DirectoryReader::Result::kSuccess) {
    auto reader = std::make_unique<FileReader>();
    if (!reader->Open(folder.Append(name))) continue;
    attachment_map_.try_emplace(base::Utf16ToUtf8(name.value()), reader.get());
    attachment_readers_.push_back(std::move(reader));
  }
}

}  // namespace kerfmark
