#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kerfmark/client/uuid.h"
#include "kerfmark/util/file/file_reader.h"
#include "kerfmark/util/file/file_writer.h"
#include "mini_ostrivel/base/file_path.h"

namespace kerfmark {

class Settings;

// The crash report database: a folder that this library shares with the crash handler executable.
//
//   reports/       one dump file per report, named by the report's UUID text and ".dmp"
//   attachments/   one folder per report that has attachments, named by the report's UUID text
//   metadata       one record per report
//   settings.dat   the client's settings
//
// Operations on records are serialized across threads and processes by an exclusive lock on
// "metadata", which each one takes for its whole length and which nothing holds between
// operations; an operation must therefore not be called while another one runs on the same thread.
// The database object has no lock of its own and may be used from any thread.
class CrashReportDatabase {
 public:
  // A report as the database hands it out, by value.
  struct Report {
    UUID uuid;
    base::FilePath file_path;   // The dump file in "reports".
    std::string id;             // The crash server's id for it (UTF-8), empty when none.
    int64_t creation_time = 0;  // Seconds since 1970 UTC.
    bool uploaded = false;
    int64_t last_upload_attempt_time = 0;  // 0 when never attempted.
    int upload_attempts = 0;
    bool upload_on_request = false;
    uint64_t total_size = 0;  // The dump file and the attachments, measured at each read.
  };

  // A new report being written. It owns its dump file until the database commits it, and
  // deletes it when destroyed uncommitted.
  class ReportWriter {
   public:
    ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;
    ~ReportWriter();

    // Creates "<folder>\<new UUID><extension>", which must not exist. Logs a failure.
    bool Initialize(CrashReportDatabase* database, const base::FilePath& folder,
                    const std::wstring& extension);

    FileWriter* writer() { return &writer_; }
    const UUID& ReportID() const { return uuid_; }
    const base::FilePath& file_path() const { return file_remover_.path(); }

   private:
    friend class CrashReportDatabaseWin;

    // Deletes the file that it holds, unless released first.
    class FileRemovalGuard {
     public:
      FileRemovalGuard() = default;
      FileRemovalGuard(const FileRemovalGuard&) = delete;
      FileRemovalGuard& operator=(const FileRemovalGuard&) = delete;
      ~FileRemovalGuard();

      void reset(const base::FilePath& path);
      base::FilePath release();
      const base::FilePath& path() const { return path_; }

     private:
      base::FilePath path_;
    };

    // The guards come first, so that the writers have closed their files by the time the guards
    // delete what was not committed: the attachments, then the dump.
    FileRemovalGuard file_remover_;
    std::vector<std::unique_ptr<FileRemovalGuard>> attachment_removers_;
    FileWriter writer_;
    std::vector<std::unique_ptr<FileWriter>> attachment_writers_;
    UUID uuid_;
    CrashReportDatabase* database_ = nullptr;
  };

  // A report handed out for upload, with its dump file and attachments open for reading. While
  // attached to the database, destroying it records a failed attempt, which takes the metadata
  // lock: never destroy one inside a database operation.
  class UploadReport : public Report {
   public:
    UploadReport();
    UploadReport(const UploadReport&) = delete;
    UploadReport& operator=(const UploadReport&) = delete;
    virtual ~UploadReport();

    FileReader* Reader() const { return reader_.get(); }

    // By file name (UTF-8), in name order.
    const std::map<std::string, FileReader*>& GetAttachments() const { return attachment_map_; }

   private:
    friend class CrashReportDatabaseWin;

    bool Initialize(const base::FilePath& path, CrashReportDatabase* database);
    void OpenAttachments();

    std::unique_ptr<FileReader> reader_;
    CrashReportDatabase* database_ = nullptr;
    std::vector<std::unique_ptr<FileReader>> attachment_readers_;
    std::map<std::string, FileReader*> attachment_map_;
    bool report_metrics_ = false;
  };

  enum OperationStatus {
    kOk = 0,
    kNotFound = 1,           // No such record, not in the needed state, or its dump is missing.
    kFileSystemFailure = 2,  // The dump is a directory, or a file could not be made or removed.
    kDatabaseFailure = 3,    // The metadata could not be opened, locked or written.
    kBusy = 4,               // The record is being uploaded.
    kAlreadyUploaded = 5,
  };

  CrashReportDatabase(const CrashReportDatabase&) = delete;
  CrashReportDatabase& operator=(const CrashReportDatabase&) = delete;
  virtual ~CrashReportDatabase() = default;

  // Opens the database in `path`, creating the folder when missing; none after a logged failure.
  static std::unique_ptr<CrashReportDatabase> Initialize(const base::FilePath& path);
  // The same, but `path` must exist already.
  static std::unique_ptr<CrashReportDatabase> OpenExisting(const base::FilePath& path);

  // The client's settings, initialized from "settings.dat" by the first call. The object is there
  // even when that failed; its own operations then report failures or repair the file.
  virtual Settings* GetSettings() = 0;

  // A writer for a new dump file, into `*report`: kOk or kFileSystemFailure.
  virtual OperationStatus OpenNewReport(std::unique_ptr<ReportWriter>* report) = 0;

  // Adds the written report as pending and keeps its files; answers its UUID.
  virtual OperationStatus CommitNewReport(std::unique_ptr<ReportWriter> report, UUID* uuid) = 0;

  virtual OperationStatus FindReport(const UUID& uuid, Report* report) = 0;

  // Append the reports in that state whose dump file is there.
  virtual OperationStatus GetPendingReports(std::vector<Report>* reports) = 0;
  virtual OperationStatus GetCompletedReports(std::vector<Report>* reports) = 0;

  // Moves a pending report to uploading and hands it out. `report_metrics` is kept in it.
  virtual OperationStatus AcquireUploadReport(const UUID& uuid,
                                              std::unique_ptr<const UploadReport>* report,
                                              bool report_metrics) = 0;

  // Completes a pending report without an upload.
  virtual OperationStatus MarkUploadSkipped(const UUID& uuid, int reason) = 0;

  // Removes the record, the dump file and the attachments.
  virtual OperationStatus DeleteReport(const UUID& uuid) = 0;

  // Asks for an upload of a pending, or completed but not uploaded, report.
  virtual OperationStatus MarkUploadRequested(const UUID& uuid) = 0;

  // Removes dump files older than `max_age_seconds` that have no record, records without a dump
  // file, and attachments without a dump file. Answers how many files and records went.
  virtual int PruneReports(int64_t max_age_seconds) = 0;

  virtual base::FilePath DatabasePath() = 0;

  // Records the outcome of an upload of a report that is being uploaded.
  virtual OperationStatus RecordUploadResult(const UploadReport* report, bool successful,
                                             const std::string& id) = 0;

  // "<database>\attachments".
  base::FilePath AttachmentsFolder();
  // "<database>\attachments\<UUID text>".
  base::FilePath ReportAttachmentsFolder(const UUID& uuid);
  // Removes that folder and the files in it; a link is left alone.
  void RemoveReportAttachments(const UUID& uuid);

 protected:
  CrashReportDatabase() = default;
};

}  // namespace kerfmark
