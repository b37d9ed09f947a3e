#include "kerfmark/client/crash_report_database.h"

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kerfmark/client/database_test_support.h"
#include "kerfmark/client/metadata_image.h"
#include "kerfmark/client/settings.h"
#include "kerfmark/client/settings_data.h"
#include "mini_ostrivel/base/log_capture.h"
#include "support/temp_folder.h"

namespace kerfmark {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Database = CrashReportDatabase;

std::vector<std::string> UuidsOf(const std::vector<Database::Report>& reports) {
  std::vector<std::string> uuids;
  uuids.reserve(reports.size());
  for (const Database::Report& report : reports) uuids.push_back(report.uuid.ToString());
  return uuids;
}

TEST(CrashReportDatabaseOpenTest, CreatesTheFoldersOrRefusesWhatIsNoFolder) {
  const test_support::TempFolder folder;
  const base::FilePath root = base::FilePath(folder.path().wstring()).Append(L"db");
  logging::LogCapture log;
  EXPECT_EQ(Database::OpenExisting(root), nullptr);
  EXPECT_THAT(log.Take(),
              HasSubstr("] GetFileAttributes " + (folder.path() / "db").string() + ": "));

  ASSERT_NE(Database::Initialize(root), nullptr);
  for (const char* name : {"db", "db/reports", "db/attachments"}) {
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / name)) << name;
  }
  std::filesystem::remove(folder.path() / "db" / "attachments");
  EXPECT_NE(Database::OpenExisting(root), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "db" / "attachments"));

  WriteWholeFile(folder.path() / "file", "x");
  const base::FilePath file = base::FilePath(folder.path().wstring()).Append(L"file");
  log.Take();
  EXPECT_EQ(Database::Initialize(file), nullptr);
  EXPECT_THAT(log.Take(), HasSubstr("file: not a directory\n"));
  EXPECT_EQ(Database::OpenExisting(file), nullptr);
  EXPECT_EQ(Database::Initialize(base::FilePath()), nullptr);
}

class CrashReportDatabaseTest : public DatabaseTest {};

TEST_F(CrashReportDatabaseTest, ListsACommittedReportAsPending) {
  EXPECT_THAT(Pending(), IsEmpty());
  EXPECT_EQ(std::filesystem::file_size(root() / "metadata"), 0u);

  const int64_t before = time(nullptr);
  const UUID uuid = Commit("twelve bytes");
  std::filesystem::create_directories(root() / "attachments" / uuid.ToString() / "sub");
  WriteWholeFile(root() / "attachments" / uuid.ToString() / "sub" / "a", "abc");

  const std::vector<Database::Report> pending = Pending();
  ASSERT_EQ(pending.size(), 1u);
  const Database::Report& report = pending[0];
  EXPECT_EQ(report.uuid, uuid);
  EXPECT_EQ(std::filesystem::path(report.file_path.value()), DumpPath(uuid));
  EXPECT_EQ(ReadWholeFile(DumpPath(uuid)), "twelve bytes");
  EXPECT_EQ(report.total_size, 15u);
  EXPECT_GE(report.creation_time, before);
  EXPECT_LE(report.creation_time, time(nullptr));
  EXPECT_EQ(report.upload_attempts, 0);
  EXPECT_FALSE(report.uploaded);
  EXPECT_THAT(Completed(), IsEmpty());
  EXPECT_EQ(Find(uuid).uuid, uuid);
}

TEST_F(CrashReportDatabaseTest, MovesAReportThroughItsUploadStates) {
  const UUID uuid = Commit();
  std::unique_ptr<const Database::UploadReport> upload;
  ASSERT_EQ(database_->AcquireUploadReport(uuid, &upload, true), Database::kOk);
  ASSERT_NE(upload, nullptr);
  char dump[8];
  EXPECT_EQ(upload->Reader()->Read(dump, sizeof(dump)), 4);
  EXPECT_THAT(Pending(), IsEmpty());
  EXPECT_THAT(Completed(), IsEmpty());
  std::unique_ptr<const Database::UploadReport> again;
  EXPECT_EQ(database_->AcquireUploadReport(uuid, &again, true), Database::kBusy);
  EXPECT_EQ(database_->MarkUploadSkipped(uuid, 0), Database::kBusy);

  const int64_t before = time(nullptr);
  ASSERT_EQ(database_->RecordUploadResult(upload.get(), true, "server-id"), Database::kOk);
  upload.reset();  // No longer uploading: this records nothing.
  const Database::Report report = Find(uuid);
  EXPECT_TRUE(report.uploaded);
  EXPECT_EQ(report.id, "server-id");
  EXPECT_EQ(report.upload_attempts, 1);
  EXPECT_GE(report.last_upload_attempt_time, before);
  EXPECT_THAT(UuidsOf(Completed()), ElementsAre(uuid.ToString()));
  EXPECT_EQ(database_->AcquireUploadReport(uuid, &upload, true), Database::kNotFound);
  EXPECT_EQ(database_->MarkUploadRequested(uuid), Database::kAlreadyUploaded);

  SettingsData settings;
  std::string error;
  ASSERT_TRUE(DecodeSettings(ReadWholeFile(root() / "settings.dat"), &settings, &error));
  EXPECT_EQ(settings.last_upload_attempt_time, report.last_upload_attempt_time);
}

TEST_F(CrashReportDatabaseTest, SendsADiscardedUploadBackToPending) {
  const UUID uuid = Commit();
  std::unique_ptr<const Database::UploadReport> upload;
  ASSERT_EQ(database_->AcquireUploadReport(uuid, &upload, false), Database::kOk);
  upload.reset();
  const std::vector<Database::Report> pending = Pending();
  ASSERT_THAT(UuidsOf(pending), ElementsAre(uuid.ToString()));
  EXPECT_EQ(pending[0].upload_attempts, 1);
  EXPECT_NE(pending[0].last_upload_attempt_time, 0);
  EXPECT_EQ(pending[0].id, "");

  // A failed upload of a requested report leaves it requested.
  ASSERT_EQ(database_->MarkUploadRequested(uuid), Database::kOk);
  ASSERT_EQ(database_->AcquireUploadReport(uuid, &upload, false), Database::kOk);
  upload.reset();
  EXPECT_TRUE(Find(uuid).upload_on_request);

  // One held upload report is discarded for the next, and records its failed attempt too.
  const UUID other = Commit();
  ASSERT_EQ(database_->AcquireUploadReport(uuid, &upload, false), Database::kOk);
  ASSERT_EQ(database_->AcquireUploadReport(other, &upload, false), Database::kOk);
  EXPECT_EQ(upload->uuid, other);
  EXPECT_EQ(Find(uuid).upload_attempts, 3);
  EXPECT_THAT(UuidsOf(Pending()), ElementsAre(uuid.ToString()));

  // A refused hand-out leaves the holder as it was.
  EXPECT_EQ(database_->AcquireUploadReport(other, &upload, false), Database::kBusy);
  EXPECT_EQ(database_->AcquireUploadReport(UUID(), &upload, false), Database::kNotFound);
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->uuid, other);
  EXPECT_EQ(Find(other).upload_attempts, 0);
  EXPECT_THAT(UuidsOf(Pending()), ElementsAre(uuid.ToString()));
}

TEST_F(CrashReportDatabaseTest, SkipsAndRequestsUploads) {
  const UUID uuid = Commit();
  ASSERT_EQ(database_->MarkUploadSkipped(uuid, 7), Database::kOk);
  EXPECT_THAT(UuidsOf(Completed()), ElementsAre(uuid.ToString()));
  EXPECT_EQ(database_->MarkUploadSkipped(uuid, 7), Database::kNotFound);
  ASSERT_EQ(database_->MarkUploadRequested(uuid), Database::kOk);
  const std::vector<Database::Report> pending = Pending();
  ASSERT_THAT(UuidsOf(pending), ElementsAre(uuid.ToString()));
  EXPECT_TRUE(pending[0].upload_on_request);
  EXPECT_EQ(database_->MarkUploadRequested(uuid), Database::kOk);

  ASSERT_EQ(database_->MarkUploadSkipped(uuid, 7), Database::kOk);
  EXPECT_FALSE(Find(uuid).upload_on_request);
  std::filesystem::remove(DumpPath(uuid));
  EXPECT_EQ(database_->MarkUploadRequested(uuid), Database::kNotFound);
  std::filesystem::create_directory(DumpPath(uuid));
  EXPECT_EQ(database_->MarkUploadRequested(uuid), Database::kFileSystemFailure);
  EXPECT_EQ(database_->MarkUploadRequested(UUID()), Database::kNotFound);
}

TEST_F(CrashReportDatabaseTest, ForgetsNothingWhenADumpIsMissing) {
  const UUID uuid = Commit();
  const UUID kept = Commit();
  std::filesystem::create_directories(root() / "attachments" / uuid.ToString());
  std::filesystem::remove(DumpPath(uuid));
  EXPECT_THAT(UuidsOf(Pending()), ElementsAre(kept.ToString()));
  Database::Report report;
  EXPECT_EQ(database_->FindReport(uuid, &report), Database::kNotFound);
  std::unique_ptr<const Database::UploadReport> upload;
  EXPECT_EQ(database_->AcquireUploadReport(uuid, &upload, false), Database::kNotFound);

  logging::LogCapture log;
  EXPECT_EQ(database_->DeleteReport(uuid), Database::kFileSystemFailure);
  EXPECT_THAT(log.Take(), HasSubstr("] DeleteFile "));
  EXPECT_EQ(database_->DeleteReport(uuid), Database::kNotFound);
  EXPECT_EQ(database_->DeleteReport(kept), Database::kOk);
  EXPECT_FALSE(std::filesystem::exists(DumpPath(kept)));
  EXPECT_THAT(Pending(), IsEmpty());
}

TEST_F(CrashReportDatabaseTest, LeavesAPendingReportWhoseDumpCannotBeOpened) {
  const UUID uuid = Commit();
  // Held open without sharing, the dump cannot be opened for the upload.
  const HANDLE locked =
      CreateFileW(DumpPath(uuid).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  std::unique_ptr<const Database::UploadReport> upload;
  EXPECT_EQ(database_->AcquireUploadReport(uuid, &upload, false), Database::kFileSystemFailure);
  CloseHandle(locked);
  EXPECT_EQ(upload, nullptr);
  const std::vector<Database::Report> pending = Pending();
  ASSERT_THAT(UuidsOf(pending), ElementsAre(uuid.ToString()));
  EXPECT_EQ(pending[0].upload_attempts, 0);
}

TEST_F(CrashReportDatabaseTest, SkipsARecordWhoseFileNameLeavesTheReportsFolder) {
  const UUID kept = Commit();
  WriteWholeFile(folder_.path() / "victim", "not ours");
  std::vector<MetadataEntry> entries =
      ParseMetadataImage(ReadWholeFile(root() / "metadata")).entries;
  MetadataEntry crafted;
  crafted.uuid.time_low = 99;
  crafted.file_name = "..\\..\\victim";
  entries.insert(entries.begin(), crafted);
  WriteWholeFile(root() / "metadata", BuildMetadataImage(entries));

  logging::LogCapture log;
  EXPECT_EQ(database_->DeleteReport(crafted.uuid), Database::kNotFound);
  EXPECT_THAT(log.Take(),
              HasSubstr("] skipping a record whose file name is \"..\\\\..\\\\victim\""));
  EXPECT_EQ(ReadWholeFile(folder_.path() / "victim"), "not ours");
  EXPECT_THAT(UuidsOf(Pending()), ElementsAre(kept.ToString()));
}

TEST_F(CrashReportDatabaseTest, ReportsARecordThatCannotBeWrittenAndKeepsTheFile) {
  const UUID kept = Commit();
  const std::string before = ReadWholeFile(root() / "metadata");
  // A report written outside the reports folder cannot be stored by its name alone.
  const test_support::TempFolder elsewhere;
  auto writer = std::make_unique<Database::ReportWriter>();
  ASSERT_TRUE(
      writer->Initialize(database_.get(), base::FilePath(elsewhere.path().wstring()), L".dmp"));
  UUID uuid;
  logging::LogCapture log;
  EXPECT_EQ(database_->CommitNewReport(std::move(writer), &uuid), Database::kDatabaseFailure);
  EXPECT_THAT(log.Take(), HasSubstr(" expected to start with "));
  EXPECT_EQ(ReadWholeFile(root() / "metadata"), before);
  EXPECT_THAT(UuidsOf(Pending()), ElementsAre(kept.ToString()));
}

TEST_F(CrashReportDatabaseTest, NamesThePartOfTheRecordsThatCouldNotBeWritten) {
  const UUID uuid = Commit();
  const std::string before = ReadWholeFile(root() / "metadata");
  const char* const kFailures[] = {"] failed to write header\n", "] failed to write records\n",
                                   "] failed to write string table\n"};
  for (int call = 1; call <= 3; ++call) {
    logging::LogCapture log;
    {
      FailingWriteFile failing(call);
      EXPECT_EQ(database_->MarkUploadRequested(uuid), Database::kDatabaseFailure) << call;
    }
    EXPECT_THAT(log.Take(), HasSubstr(kFailures[call - 1]));
    // Nothing was written, so nothing was cut either.
    if (call == 1) {
      EXPECT_EQ(ReadWholeFile(root() / "metadata"), before);
    }
  }
}

TEST_F(CrashReportDatabaseTest, TreatsAnUnreadableMetadataFileAsEmptyAndLeavesIt) {
  Commit();
  // A 16-byte header that claims more records than any file can hold.
  const MetadataHeader header = {MetadataHeader::kMagic, 1, 76'695'844, 0};
  const std::string claims_too_much(reinterpret_cast<const char*>(&header), sizeof(header));
  const struct {
    std::string damaged;
    std::vector<std::string> logged;
  } kCases[] = {
      {claims_too_much, {"] failed to read records\n"}},
      {claims_too_much.substr(0, 10),
       {"] ReadExactly: expected 16, observed 10\n", "] failed to read header\n"}},
  };
  for (const auto& [damaged, logged] : kCases) {
    WriteWholeFile(root() / "metadata", damaged);
    logging::LogCapture log;
    EXPECT_THAT(Pending(), IsEmpty());
    const std::string lines = log.Take();
    for (const std::string& line : logged) EXPECT_THAT(lines, HasSubstr(line));
    EXPECT_EQ(ReadWholeFile(root() / "metadata"), damaged);
  }
}

TEST_F(CrashReportDatabaseTest, AnswersDatabaseFailureWithoutTheMetadataFile) {
  const UUID uuid = Commit();
  std::filesystem::remove(root() / "metadata");
  std::filesystem::create_directory(root() / "metadata");
  const UUID orphan = UUID{.time_low = 5};
  WriteWholeFile(DumpPath(orphan), "no record");
  std::vector<Database::Report> reports;
  EXPECT_EQ(database_->GetPendingReports(&reports), Database::kDatabaseFailure);
  EXPECT_EQ(database_->DeleteReport(uuid), Database::kDatabaseFailure);
  std::unique_ptr<Database::ReportWriter> writer;
  ASSERT_EQ(database_->OpenNewReport(&writer), Database::kOk);
  const std::filesystem::path unfinished(writer->file_path().value());
  UUID committed;
  EXPECT_EQ(database_->CommitNewReport(std::move(writer), &committed), Database::kDatabaseFailure);
  EXPECT_FALSE(std::filesystem::exists(unfinished));
  EXPECT_EQ(database_->PruneReports(0), 0);
  EXPECT_TRUE(std::filesystem::exists(DumpPath(orphan)));
  EXPECT_TRUE(std::filesystem::exists(DumpPath(uuid)));
}

TEST_F(CrashReportDatabaseTest, PrunesWhatHasNoRecordAndRecordsWithoutADump) {
  const UUID kept = Commit();
  const UUID gone = Commit();
  std::filesystem::remove(DumpPath(gone));
  const UUID orphan{.time_low = 7};
  WriteWholeFile(DumpPath(orphan), "no record");
  WriteWholeFile(root() / "reports" / "notes.txt", "not a report");
  const std::filesystem::path attachments = root() / "attachments";
  for (const UUID& uuid : {kept, orphan, UUID{.time_low = 8}}) {
    std::filesystem::create_directories(attachments / uuid.ToString());
    WriteWholeFile(attachments / uuid.ToString() / "a", "x");
  }
  std::filesystem::create_directories(attachments / "x");

  logging::LogCapture log;
  EXPECT_EQ(database_->PruneReports(0), 2);  // The orphan dump and the record of `gone`.
  EXPECT_THAT(log.Take(), HasSubstr("] unexpected attachment dir name x\n"));
  EXPECT_FALSE(std::filesystem::exists(DumpPath(orphan)));
  EXPECT_TRUE(std::filesystem::exists(root() / "reports" / "notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(attachments / kept.ToString() / "a"));
  EXPECT_FALSE(std::filesystem::exists(attachments / orphan.ToString()));
  EXPECT_FALSE(std::filesystem::exists(attachments / UUID{.time_low = 8}.ToString()));
  EXPECT_TRUE(std::filesystem::exists(attachments / "x"));
  Database::Report report;
  EXPECT_EQ(database_->FindReport(gone, &report), Database::kNotFound);
  EXPECT_THAT(UuidsOf(Pending()), ElementsAre(kept.ToString()));

  // Young files stay however orphaned.
  WriteWholeFile(DumpPath(orphan), "no record");
  EXPECT_EQ(database_->PruneReports(3600), 0);
  EXPECT_TRUE(std::filesystem::exists(DumpPath(orphan)));
}

TEST_F(CrashReportDatabaseTest, InitializesTheSettingsOnce) {
  Settings* settings = database_->GetSettings();
  UUID client_id;
  ASSERT_TRUE(settings->GetClientID(&client_id));
  std::filesystem::remove(root() / "settings.dat");
  EXPECT_EQ(database_->GetSettings(), settings);
  EXPECT_FALSE(std::filesystem::exists(root() / "settings.dat"));
  EXPECT_TRUE(settings->SetUploadsEnabled(true));
  EXPECT_TRUE(std::filesystem::exists(root() / "settings.dat"));
}

}  // namespace
}  // namespace kerfmark
