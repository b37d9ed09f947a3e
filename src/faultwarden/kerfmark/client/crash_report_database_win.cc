#include <windows.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kerfmark/client/crash_report_database.h"
#include "kerfmark/client/report_metadata.h"
#include "kerfmark/client/settings.h"
#include "kerfmark/util/file/directory_reader.h"
#include "kerfmark/util/file/filesystem.h"
#include "mini_ostrivel/base/logging.h"

namespace kerfmark {
namespace {

using internal::kCompleted;
using internal::kPending;
using internal::kUploading;
using internal::Metadata;
using internal::StoredReport;

constexpr wchar_t kReportsFolder[] = L"reports";
constexpr wchar_t kMetadataFile[] = L"metadata";
constexpr wchar_t kSettingsFile[] = L"settings.dat";
constexpr wchar_t kDumpExtension[] = L".dmp";

int64_t NowInSeconds() { return static_cast<int64_t>(time(nullptr)); }

bool EnsureDirectory(const base::FilePath& path) {
  const DWORD attributes = GetFileAttributesW(path.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "GetFileAttributes " << path;
    return false;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    MO_LOG(ERROR) << "GetFileAttributes " << path << ": not a directory";
    return false;
  }
  return true;
}

// One level: the parent must exist.
bool CreateDirectoryIfNecessary(const base::FilePath& path) {
  if (CreateDirectoryW(path.value().c_str(), nullptr)) return true;
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return EnsureDirectory(path);
  MO_PLOG(ERROR, error) << "CreateDirectory " << path;
  return false;
}

}  // namespace

class CrashReportDatabaseWin final : public CrashReportDatabase {
 public:
  explicit CrashReportDatabaseWin(const base::FilePath& path) : base_dir_(path) {}

  bool Initialize(bool may_create);

  Settings* GetSettings() override;
  OperationStatus OpenNewReport(std::unique_ptr<ReportWriter>* report) override;
  OperationStatus CommitNewReport(std::unique_ptr<ReportWriter> report, UUID* uuid) override;
  OperationStatus FindReport(const UUID& uuid, Report* report) override;
  OperationStatus GetPendingReports(std::vector<Report>* reports) override;
  OperationStatus GetCompletedReports(std::vector<Report>* reports) override;
  OperationStatus AcquireUploadReport(const UUID& uuid, std::unique_ptr<const UploadReport>* report,
                                      bool report_metrics) override;
  OperationStatus MarkUploadSkipped(const UUID& uuid, int reason) override;
  OperationStatus DeleteReport(const UUID& uuid) override;
  OperationStatus MarkUploadRequested(const UUID& uuid) override;
  int PruneReports(int64_t max_age_seconds) override;
  base::FilePath DatabasePath() override { return base_dir_; }
  OperationStatus RecordUploadResult(const UploadReport* report, bool successful,
                                     const std::string& id) override;

 private:
  base::FilePath ReportsFolder() const { return base_dir_.Append(kReportsFolder); }
  std::unique_ptr<Metadata> LoadMetadata();
  OperationStatus ListReports(internal::UploadState state, std::vector<Report>* reports);
  // Ends an operation that changed records: kDatabaseFailure when they could not be written.
  static OperationStatus Finish(Metadata& metadata, OperationStatus status);
  void CleanOrphanedAttachments();

  const base::FilePath base_dir_;
  Settings settings_;
  std::once_flag settings_init_;
};

std::unique_ptr<CrashReportDatabase> CrashReportDatabase::Initialize(const base::FilePath& path) {
  auto database = std::make_unique<CrashReportDatabaseWin>(path);
  if (!database->Initialize(/*may_create=*/true)) return nullptr;
  return database;
}

std::unique_ptr<CrashReportDatabase> CrashReportDatabase::OpenExisting(const base::FilePath& path) {
  auto database = std::make_unique<CrashReportDatabaseWin>(path);
  if (!database->Initialize(/*may_create=*/false)) return nullptr;
  return database;
}

bool CrashReportDatabaseWin::Initialize(bool may_create) {
  if (!(may_create ? CreateDirectoryIfNecessary(base_dir_) : EnsureDirectory(base_dir_))) {
    return false;
  }
  return CreateDirectoryIfNecessary(ReportsFolder()) &&
         CreateDirectoryIfNecessary(AttachmentsFolder());
}

std::unique_ptr<Metadata> CrashReportDatabaseWin::LoadMetadata() {
  return Metadata::Create(base_dir_.Append(kMetadataFile), ReportsFolder(), AttachmentsFolder());
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::Finish(Metadata& metadata,
                                                                    OperationStatus status) {
  return metadata.Commit() ? status : kDatabaseFailure;
}

Settings* CrashReportDatabaseWin::GetSettings() {
  std::call_once(settings_init_, [this] { settings_.Initialize(base_dir_.Append(kSettingsFile)); });
  return &settings_;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::OpenNewReport(
    std::unique_ptr<ReportWriter>* report) {
  auto writer = std::make_unique<ReportWriter>();
  if (!writer->Initialize(this, ReportsFolder(), kDumpExtension)) return kFileSystemFailure;
  *report = std::move(writer);
  return kOk;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::CommitNewReport(
    std::unique_ptr<ReportWriter> report, UUID* uuid) {
  const std::unique_ptr<Metadata> metadata = LoadMetadata();
  if (!metadata) return kDatabaseFailure;  // `report` goes, and its files with it.

  StoredReport entry;
  entry.report.uuid = report->ReportID();
  entry.report.file_path = report->file_path();
  entry.report.creation_time = NowInSeconds();
  entry.state = kPending;
  metadata->Append(std::move(entry));

  // Written the report stays, whatever becomes of the writer: each guard lets go of its file.
  static_cast<void>(report->file_remover_.release());
  report->attachment_writers_.clear();
  for (const auto& remover : report->attachment_removers_) static_cast<void>(remover->release());

  const OperationStatus status = Finish(*metadata, kOk);
  if (status == kOk) *uuid = report->ReportID();
  return status;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::FindReport(const UUID& uuid,
                                                                        Report* report) {
  const std::unique_ptr<Metadata> metadata = LoadMetadata();
  if (!metadata) return kDatabaseFailure;
  const StoredReport* entry = metadata->Find(uuid);
  if (entry == nullptr) return kNotFound;
  const OperationStatus dump = internal::DumpFileStatus(entry->report);
  if (dump == kOk) *report = entry->report;
  return dump;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::ListReports(
    internal::UploadState state, std::vector<Report>* reports) {
  const std::unique_ptr<Metadata> metadata = LoadMetadata();
  if (!metadata) return kDatabaseFailure;
  metadata->CollectReports(state, reports);
  return kOk;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::GetPendingReports(
    std::vector<Report>* reports) {
  return ListReports(kPending, reports);
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::GetCompletedReports(
    std::vector<Report>* reports) {
  return ListReports(kCompleted, reports);
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::AcquireUploadReport(
    const UUID& uuid, std::unique_ptr<const UploadReport>* report, bool report_metrics) {
  // An upload report that the holder had records a failed attempt when it goes, which needs the
  // metadata lock: so it goes after the lock is released, and only once the new one replaces it.
  std::unique_ptr<const UploadReport> discarded;
  auto upload = std::make_unique<UploadReport>();

  const std::unique_ptr<Metadata> metadata = LoadMetadata();
  if (!metadata) return kDatabaseFailure;
  StoredReport* entry;
  const OperationStatus found = metadata->FindForChange(uuid, kPending, &entry);
  if (found != kOk) return Finish(*metadata, found);

  static_cast<Report&>(*upload) = entry->report;
  if (!upload->Initialize(entry->report.file_path, this)) {
    // The report stays pending, untouched, and nothing records an attempt for it.
    upload->database_ = nullptr;
    return Finish(*metadata, kFileSystemFailure);
  }
  entry->state = kUploading;
  upload->report_metrics_ = report_metrics;
  const OperationStatus status = Finish(*metadata, kOk);
  if (status != kOk) {
    upload->database_ = nullptr;
    return status;
  }
  discarded = std::exchange(*report, std::move(upload));
  return kOk;
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::MarkUploadSkipped(const UUID& uuid,
                                                                               int /*reason*/) {
  const std::unique_ptr<Metadata> metadata = LoadMetadata();
  if (!metadata) return kDatabaseFailure;
  StoredReport* entry;
  const OperationStatus found = metadata->FindForChange(uuid, kPending, &entry);
  if (found != kOk) return Finish(*metadata, found);
  entry->state = kCompleted;
  entry->report.upload_on_request = false;
  return Finish(*metadata, kOk);
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::DeleteReport(const UUID& uuid) {
  const std::unique_ptr<Metadata> metadata = LoadMetadata();
  if (!metadata) return kDatabaseFailure;
  const StoredReport* entry = metadata->Find(uuid);
  if (entry == nullptr) return kNotFound;
  const base::FilePath dump = entry->report.file_path;
  metadata->Remove(entry);
  if (!DeleteFileW(dump.value().c_str())) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "DeleteFile " << dump;
    return Finish(*metadata, kFileSystemFailure);
  }
  RemoveReportAttachments(uuid);
  return Finish(*metadata, kOk);
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::MarkUploadRequested(const UUID& uuid) {
  const std::unique_ptr<Metadata> metadata = LoadMetadata();
  if (!metadata) return kDatabaseFailure;
  StoredReport* entry;
  OperationStatus found = metadata->FindForChange(uuid, kCompleted, &entry);
  if (found == kNotFound) found = metadata->FindForChange(uuid, kPending, &entry);
  if (found != kOk) return Finish(*metadata, found);
  if (entry->report.uploaded) return Finish(*metadata, kAlreadyUploaded);
  entry->report.upload_on_request = true;
  entry->state = kPending;
  return Finish(*metadata, kOk);
}

CrashReportDatabase::OperationStatus CrashReportDatabaseWin::RecordUploadResult(
    const UploadReport* report, bool successful, const std::string& id) {
  const std::unique_ptr<Metadata> metadata = LoadMetadata();
  if (!metadata) return kDatabaseFailure;
  StoredReport* entry;
  const OperationStatus found = metadata->FindForChange(report->uuid, kUploading, &entry);
  if (found != kOk) return Finish(*metadata, found);

  const int64_t now = NowInSeconds();
  entry->report.uploaded = successful;
  entry->report.id = id;
  entry->report.last_upload_attempt_time = now;
  ++entry->report.upload_attempts;
  entry->state = successful ? kCompleted : kPending;
  entry->report.upload_on_request = successful ? false : report->upload_on_request;

  // The settings are written while the metadata is still locked; nothing locks them the other way.
  const bool recorded = GetSettings()->SetLastUploadAttemptTime(now);
  const OperationStatus status = Finish(*metadata, kOk);
  return recorded ? status : kDatabaseFailure;
}

int CrashReportDatabaseWin::PruneReports(int64_t max_age_seconds) {
  const base::FilePath reports_folder = ReportsFolder();
  DirectoryReader reader;
  if (!reader.Open(reports_folder)) return 0;
  const int64_t now = NowInSeconds();
  // Without the records nothing can tell a dump that has one from one that has none.
  const std::unique_ptr<Metadata> metadata = LoadMetadata();
  if (!metadata) return 0;

  int removed = 0;
  base::FilePath name;
  while (reader.NextFile(&name) == DirectoryReader::Result::kSuccess) {
    const base::FilePath path = reports_folder.Append(name);
    timespec modified;
    if (!FileModificationTime(path, &modified) || modified.tv_sec > now - max_age_seconds) {
      continue;
    }
    UUID uuid;
    if (!uuid.ParseText(path.BaseName().RemoveLastExtension().value())) continue;
    const StoredReport* entry = metadata->Find(uuid);
    if (entry != nullptr &&
        GetFileAttributesW(entry->report.file_path.value().c_str()) != INVALID_FILE_ATTRIBUTES) {
      continue;
    }
    if (LoggingRemoveFile(path)) {
      RemoveReportAttachments(uuid);
      ++removed;
    }
  }

  std::vector<StoredReport>& entries = metadata->entries();
  for (auto entry = entries.begin(); entry != entries.end();) {
    if (IsRegularFile(entry->report.file_path)) {
      ++entry;
      continue;
    }
    entry = entries.erase(entry);
    metadata->SetChanged();
    ++removed;
  }

  CleanOrphanedAttachments();
  metadata->Commit();
  return removed;
}

void CrashReportDatabaseWin::CleanOrphanedAttachments() {
  const base::FilePath attachments = AttachmentsFolder();
  DirectoryReader reader;
  if (!reader.Open(attachments)) return;
  const base::FilePath reports_folder = ReportsFolder();
  base::FilePath name;
  while (reader.NextFile(&name) == DirectoryReader::Result::kSuccess) {
    if (!IsDirectory(attachments.Append(name), /*allow_symlinks=*/false)) continue;
    UUID uuid;
    if (!uuid.ParseText(name.value())) {
      MO_LOG(ERROR) << "unexpected attachment dir name " << name;
      continue;
    }
    if (!IsRegularFile(reports_folder.Append(uuid.ToWideString() + kDumpExtension))) {
      RemoveReportAttachments(uuid);
    }
  }
}

}  // namespace kerfmark
