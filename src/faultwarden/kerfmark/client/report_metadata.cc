#include "kerfmark/client/report_metadata.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "absl/strings/escaping.h"
#include "kerfmark/client/metadata_image.h"
#include "kerfmark/util/file/file_io.h"
#include "kerfmark/util/file/filesystem.h"
#include "mini_ostrivel/base/logging.h"
#include "mini_ostrivel/base/utf_string_conversions.h"

namespace kerfmark {
namespace internal {
namespace {

using OperationStatus = CrashReportDatabase::OperationStatus;

MetadataEntry ToEntry(const StoredReport& stored) {
  const CrashReportDatabase::Report& report = stored.report;
  MetadataEntry entry;
  entry.uuid = report.uuid;
  entry.file_name = base::Utf16ToUtf8(report.file_path.BaseName().value());
  entry.id = report.id;
  entry.creation_time = report.creation_time;
  entry.last_upload_attempt_time = report.last_upload_attempt_time;
  entry.upload_attempts = report.upload_attempts;
  entry.state = stored.state;
  entry.uploaded = report.uploaded;
  entry.upload_on_request = report.upload_on_request;
  return entry;
}

}  // namespace

std::unique_ptr<Metadata> Metadata::Create(const base::FilePath& metadata_file,
                                           const base::FilePath& reports_folder,
                                           const base::FilePath& attachments_folder) {
  // Every opener shares reading and writing, so that each reaches the lock request and waits
  // there rather than failing here.
  ScopedFileHANDLE file(OpenFileForReadAndWrite(metadata_file, FileWriteMode::kReuseOrCreate,
                                                FilePermissions::kOwnerOnly));
  if (!file.is_valid()) return nullptr;
  if (LoggingLockFile(file.get(), FileLocking::kExclusive, FileLockingBlocking::kBlocking) !=
      FileLockingResult::kSuccess) {
    return nullptr;
  }
  std::unique_ptr<Metadata> metadata(
      new Metadata(std::move(file), reports_folder, attachments_folder));
  metadata->Read();
  return metadata;
}

Metadata::Metadata(ScopedFileHANDLE file, const base::FilePath& reports_folder,
                   const base::FilePath& attachments_folder)
    : file_(std::move(file)),
      reports_folder_(reports_folder),
      attachments_folder_(attachments_folder) {}

Metadata::~Metadata() {
  Commit();
  LoggingUnlockFile(file_.get());
}

bool Metadata::Commit() {
  if (!changed_) return true;
  changed_ = false;
  return Write();
}

StoredReport* Metadata::Find(const UUID& uuid) {
  for (StoredReport& entry : entries_) {
    if (entry.report.uuid == uuid) return &entry;
  }
  return nullptr;
}

OperationStatus Metadata::FindForChange(const UUID& uuid, UploadState needed_state,
                                        StoredReport** entry) {
  StoredReport* found = Find(uuid);
  if (found == nullptr) return CrashReportDatabase::kNotFound;
  if (found->state != needed_state) {
    return found->state == kUploading ? CrashReportDatabase::kBusy : CrashReportDatabase::kNotFound;
  }
  const DWORD attributes = GetFileAttributesW(found->report.file_path.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return CrashReportDatabase::kNotFound;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return CrashReportDatabase::kFileSystemFailure;
  changed_ = true;
  *entry = found;
  return CrashReportDatabase::kOk;
}

void Metadata::Append(StoredReport entry) {
  entries_.push_back(std::move(entry));
  changed_ = true;
}

void Metadata::Remove(const StoredReport* entry) {
  entries_.erase(entries_.begin() + (entry - entries_.data()));
  changed_ = true;
}

void Metadata::CollectReports(UploadState state,
                              std::vector<CrashReportDatabase::Report>* reports) {
  for (const StoredReport& entry : entries_) {
    if (entry.state != state) continue;
    const DWORD attributes = GetFileAttributesW(entry.report.file_path.value().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    reports->push_back(entry.report);
  }
}

// The header, then the rest of the file at once: what is read is no larger than what the file
// holds, so a damaged header cannot make it ask for more.
void Metadata::Read() {
  const FileOffset length = LoggingSeekFile(file_.get(), 0, SEEK_END);
  if (length <= 0) return;
  if (LoggingSeekFile(file_.get(), 0, SEEK_SET) != 0) {
    MO_LOG(ERROR) << "failed to rewind to read";
    return;
  }
  MetadataHeader header;
  if (!LoggingReadFileExactly(file_.get(), &header, sizeof(header))) {
    MO_LOG(ERROR) << "failed to read header";
    return;
  }
  std::string image(static_cast<size_t>(length), '\0');
  memcpy(image.data(), &header, sizeof(header));
  if (!LoggingReadFileExactly(file_.get(), image.data() + sizeof(header),
                              image.size() - sizeof(header))) {
    MO_LOG(ERROR) << "failed to read records";
    return;
  }
  const ParsedEntries parsed = ParseMetadataImage(image);
  if (parsed.error != nullptr) {
    MO_LOG(ERROR) << parsed.error;
    return;
  }
  for (const std::string& name : parsed.refused_file_names) {
    MO_LOG(ERROR) << "skipping a record whose file name is \"" << absl::CHexEscape(name) << "\"";
  }
  std::vector<StoredReport> entries;
  entries.reserve(parsed.entries.size());
  for (const MetadataEntry& read : parsed.entries) {
    StoredReport entry;
    CrashReportDatabase::Report& report = entry.report;
    report.uuid = read.uuid;
    report.file_path = reports_folder_.Append(base::Utf8ToUtf16(read.file_name));
    report.id = read.id;
    report.creation_time = read.creation_time;
    report.last_upload_attempt_time = read.last_upload_attempt_time;
    report.upload_attempts = read.upload_attempts;
    report.uploaded = read.uploaded;
    report.upload_on_request = read.upload_on_request;
    report.total_size = GetFileSize(report.file_path) +
                        GetDirectoryTreeSize(attachments_folder_.Append(read.uuid.ToWideString()));
    entry.state = read.state;
    entries.push_back(std::move(entry));
  }
  entries_ = std::move(entries);
}

bool Metadata::Write() {
  std::vector<MetadataEntry> entries;
  entries.reserve(entries_.size());
  for (const StoredReport& entry : entries_) {
    if (entry.report.file_path.DirName() != reports_folder_) {
      MO_LOG(ERROR) << entry.report.file_path << " expected to start with " << reports_folder_;
      return false;
    }
    entries.push_back(ToEntry(entry));
  }
  // Written over the old content and cut to length only then, so that a failure on the way never
  // leaves an empty file.
  const std::string image = BuildMetadataImage(entries);
  if (LoggingSeekFile(file_.get(), 0, SEEK_SET) != 0) {
    MO_LOG(ERROR) << "failed to rewind to write";
    return false;
  }
  if (!LoggingWriteFile(file_.get(), image.data(), image.size())) {
    MO_LOG(ERROR) << "failed to write records";
    return false;
  }
  if (!SetEndOfFile(file_.get())) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "failed to truncate";
    return false;
  }
  return true;
}

}  // namespace internal
}  // namespace kerfmark
