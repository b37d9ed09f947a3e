#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kerfmark/client/crash_report_database.h"
#include "kerfmark/client/metadata_image.h"
#include "kerfmark/client/uuid.h"
#include "kerfmark/util/file/file_io.h"
#include "kerfmark/util/win/scoped_handle.h"
#include "mini_ostrivel/base/file_path.h"

namespace kerfmark {
namespace internal {

// The state of a record, kept beside its Report.
enum UploadState : int32_t {
  kPending = 0,
  kUploading = 1,
  kCompleted = 2,
};

struct StoredReport {
  CrashReportDatabase::Report report;
  int32_t state = kPending;  // An UploadState, or whatever else the file held.
};

// Whether the report's dump file can be used: kOk, kNotFound when it is missing, or
// kFileSystemFailure when it is a directory. Logs nothing.
CrashReportDatabase::OperationStatus DumpFileStatus(const CrashReportDatabase::Report& report);

// The records of the "metadata" file, for the length of one database operation: acquiring it
// opens the file and waits for an exclusive lock on it; releasing it writes the records back when
// they were changed, then unlocks and closes the file. One thread uses it. An operation must not
// acquire it twice: the second lock would wait for the first.
class Metadata {
 public:
  // Opens (creating it when missing) and locks `metadata_file`, and reads its records. None when
  // the file cannot be opened (silently) or locked (logged). A file that cannot be read gives no
  // records, after a logged reason, and is left as it is unless the records are changed.
  static std::unique_ptr<Metadata> Create(const base::FilePath& metadata_file,
                                          const base::FilePath& reports_folder,
                                          const base::FilePath& attachments_folder);

  Metadata(const Metadata&) = delete;
  Metadata& operator=(const Metadata&) = delete;

  // Writes changes that Commit has not, then unlocks and closes the file.
  ~Metadata();

  // Writes the records when they were changed. The file is replaced only by an image that was
  // built whole: false after a logged failure, the file then left as it was or, when the write
  // itself failed, in an unknown state.
  bool Commit();

  // The first record of `uuid`, or null.
  StoredReport* Find(const UUID& uuid);

  // The first record of `uuid`, for an operation that needs it in `needed_state` with its dump
  // file there. Marks the records changed when it answers kOk.
  CrashReportDatabase::OperationStatus FindForChange(const UUID& uuid, UploadState needed_state,
                                                     StoredReport** entry);

  void Append(StoredReport entry);
  void Remove(const StoredReport* entry);
  void SetChanged() { changed_ = true; }

  std::vector<StoredReport>& entries() { return entries_; }

  // Appends the reports in `state` whose dump file exists and is no directory.
  void CollectReports(UploadState state, std::vector<CrashReportDatabase::Report>* reports);

 private:
  Metadata(ScopedFileHANDLE file, const base::FilePath& reports_folder,
           const base::FilePath& attachments_folder);

  void Read();
  void ReadEntries();
  bool ReadStringTable(FileOffset start, FileOffset length, std::string* table);
  StoredReport ToStoredReport(const MetadataEntry& read) const;
  bool Write();

  ScopedFileHANDLE file_;
  base::FilePath reports_folder_;
  base::FilePath attachments_folder_;
  bool changed_ = false;
  std::vector<StoredReport> entries_;
};

}  // namespace internal
}  // namespace kerfmark
