#include "kerfmark/client/report_metadata.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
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

OperationStatus DumpFileStatus(const CrashReportDatabase::Report& report) {
  const DWORD attributes = GetFileAttributesW(report.file_path.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return CrashReportDatabase::kNotFound;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return CrashReportDatabase::kFileSystemFailure;
  return CrashReportDatabase::kOk;
}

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
  const OperationStatus dump = DumpFileStatus(found->report);
  if (dump != CrashReportDatabase::kOk) return dump;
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
    if (DumpFileStatus(entry.report) == CrashReportDatabase::kOk) reports->push_back(entry.report);
  }
}

// Nothing is allocated for what the header claims until the file is seen to hold it, and the
// string table only once its end is seen to be sound: a damaged or hostile file costs no more
// memory than the records and strings that it validly holds. A valid file too large for memory
// gives no records rather than an exception in the host.
void Metadata::Read() {
  try {
    ReadEntries();
  } catch (const std::bad_alloc&) {
    MO_LOG(ERROR) << "not enough memory to read records";
  }
}

void Metadata::ReadEntries() {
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
  const HeaderCheck check = CheckMetadataHeader(header, static_cast<uint64_t>(length));
  if (check.error != nullptr) {
    MO_LOG(ERROR) << check.error;
    return;
  }
  if (check.num_records == 0) return;
  std::string records(size_t{check.num_records} * sizeof(MetadataRecord), '\0');
  if (!LoggingReadFileExactly(file_.get(), records.data(), records.size())) {
    MO_LOG(ERROR) << "failed to read records";
    return;
  }
  const FileOffset table_start = static_cast<FileOffset>(sizeof(header) + records.size());
  std::string table;
  if (!ReadStringTable(table_start, length, &table)) {
    MO_LOG(ERROR) << "bad string table";
    return;
  }
  const ParsedEntries parsed = ParseMetadataRecords(records, table);
  if (parsed.error != nullptr) {
    MO_LOG(ERROR) << parsed.error;
    return;
  }
  for (const std::string& name : parsed.refused_file_names) {
    MO_LOG(ERROR) << "skipping a record whose file name is \"" << absl::CHexEscape(name) << "\"";
  }
  std::vector<StoredReport> entries;
  entries.reserve(parsed.entries.size());
  for (const MetadataEntry& read : parsed.entries) entries.push_back(ToStoredReport(read));
  entries_ = std::move(entries);
}

// The table runs from `start` to the end of the file and must end in a NUL, which is looked at
// first. False for a table that is empty, unterminated or unreadable.
bool Metadata::ReadStringTable(FileOffset start, FileOffset length, std::string* table) {
  if (length <= start) return false;
  char last = 0;
  if (LoggingSeekFile(file_.get(), length - 1, SEEK_SET) != length - 1 ||
      !LoggingReadFileExactly(file_.get(), &last, 1) || last != '\0') {
    return false;
  }
  if (LoggingSeekFile(file_.get(), start, SEEK_SET) != start) return false;
  table->resize(static_cast<size_t>(length - start));
  return LoggingReadFileExactly(file_.get(), table->data(), table->size());
}

StoredReport Metadata::ToStoredReport(const MetadataEntry& read) const {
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
  return entry;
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
  const std::string_view whole = image;
  const size_t record_bytes = entries.size() * sizeof(MetadataRecord);
  const struct {
    std::string_view bytes;
    const char* failure;
  } kParts[] = {
      {whole.substr(0, sizeof(MetadataHeader)), "failed to write header"},
      {whole.substr(sizeof(MetadataHeader), record_bytes), "failed to write records"},
      {whole.substr(sizeof(MetadataHeader) + record_bytes), "failed to write string table"},
  };
  if (LoggingSeekFile(file_.get(), 0, SEEK_SET) != 0) {
    MO_LOG(ERROR) << "failed to rewind to write";
    return false;
  }
  for (const auto& [bytes, failure] : kParts) {
    if (!LoggingWriteFile(file_.get(), bytes.data(), bytes.size())) {
      MO_LOG(ERROR) << failure;
      return false;
    }
  }
  if (!SetEndOfFile(file_.get())) {
    MO_PLOG(ERROR, logging::LastErrorCode()) << "failed to truncate";
    return false;
  }
  return true;
}

}  // namespace internal
}  // namespace kerfmark
