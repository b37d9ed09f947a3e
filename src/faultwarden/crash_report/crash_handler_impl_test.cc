// The crash handler object without a handler process: what it keeps, and what it reads of the
// crash report database. Starts and attachments are tested through the finished DLL.

#include "crash_report/crash_handler_impl.h"

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kerfmark/client/annotation.h"
#include "kerfmark/client/database_test_support.h"
#include "kerfmark/client/kerfmark_info.h"
#include "kerfmark/client/settings.h"
#include "mini_ostrivel/base/log_capture.h"
#include "support/temp_folder.h"

namespace crash_reporter {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

std::unique_ptr<CrashHandlerImpl> HandlerOn(const base::FilePath& database) {
  return std::make_unique<CrashHandlerImpl>(database, "1.2", "Tesselwick",
                                            absl::flat_hash_map<std::string, std::string>{},
                                            std::vector<std::wstring>{});
}

TEST(CrashHandlerTest, VersionAndProductIdReplaceTheCallersAnnotationsAndTheTableWins) {
  test_support::TempFolder folder;
  std::unique_ptr<CrashHandler> handler = CrashHandler::Create(
      folder.path().wstring(), "", "Tesselwick",
      {{"ver", "theirs"}, {"prod", "theirs"}, {"channel", "beta"}, {"gpu", "start-up"}}, {});
  handler->UpdateAnnotation("gpu", "later");
  handler->UpdateAnnotation("ver", "");
  EXPECT_THAT(handler->GetAnnotations(),
              UnorderedElementsAre(Pair("ver", ""), Pair("prod", "Tesselwick"),
                                   Pair("channel", "beta"), Pair("gpu", "later")));
  EXPECT_EQ(kerfmark::GetKerfmarkInfo()->simple_annotations,
            reinterpret_cast<uintptr_t>(handler->GetAnnotationTable()));
}

TEST(CrashHandlerTest, AnEmptyVersionIsDebug) {
  std::unique_ptr<CrashHandler> handler = CrashHandler::Create(L"", "", "p", {}, {});
  EXPECT_EQ(handler->GetAnnotations().at("ver"), "debug");
}

TEST(CrashHandlerTest, WithoutADatabaseFolderNothingStarts) {
  logging::LogCapture log;
  std::unique_ptr<CrashHandler> handler = CrashHandler::Create(L"", "1", "p", {}, {});
  EXPECT_FALSE(handler->StartHandlerWithHandlerPath(base::FilePath(L"C:\\nowhere\\handler.exe")));
  const std::string logged = log.Take();
  EXPECT_THAT(logged, HasSubstr("Could not initialize crash reporting DB, create=1"));
  EXPECT_THAT(logged, HasSubstr("Could not open kerfmark settings"));
  EXPECT_THAT(logged, Not(HasSubstr("Failed to start crash handler process.")));
  EXPECT_THAT(handler->GetIpcPipeName(), IsEmpty());
}

TEST(CrashHandlerTest, FindsAHandlerThatAnotherProgramHoldsOpen) {
  test_support::TempFolder folder;
  const std::filesystem::path path = folder.path() / "handler.exe";
  kerfmark::WriteWholeFile(path, "MZ");
  // As an installer that is about to replace it might hold it.
  const HANDLE held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  logging::LogCapture log;
  std::unique_ptr<CrashHandler> handler = CrashHandler::Create(L"", "1", "p", {}, {});
  EXPECT_FALSE(handler->StartHandlerWithHandlerPath(base::FilePath(path.wstring())));
  EXPECT_THAT(log.Take(), Not(HasSubstr("Can't find crash handler")));
  CloseHandle(held);
}

TEST(CrashHandlerTest, AMissingDatabaseIsNeitherCreatedNorCounted) {
  logging::LogCapture log;
  test_support::TempFolder folder;
  const std::filesystem::path database = folder.path() / "Kerfmark";
  std::unique_ptr<CrashHandlerImpl> handler = HandlerOn(base::FilePath(database.wstring()));
  EXPECT_EQ(handler->GetClientId(), "");
  const absl::StatusOr<DatabaseStats> stats = handler->DumpStatus();
  EXPECT_EQ(stats.status(), absl::FailedPreconditionError("Kerfmark database is missing"));
  const std::string logged = log.Take();
  EXPECT_THAT(logged, HasSubstr("Could not initialize crash reporting DB, create=0"));
  EXPECT_THAT(logged, HasSubstr("Can't get client ID"));
  EXPECT_FALSE(std::filesystem::exists(database));
}

TEST(CrashHandlerTest, KeepsTheStackTraceTextWholeUpToTheAnnotationsSize) {
  std::unique_ptr<CrashHandler> handler = CrashHandler::Create(L"", "1", "p", {}, {});
  kerfmark::Annotation* annotation = kerfmark::ExceptionInfoAnnotation();
  const auto* value = static_cast<const char*>(annotation->value);

  handler->UpdateStackTraces(std::string(20'000, 't'));
  EXPECT_EQ(annotation->size, 16'384u);
  EXPECT_EQ(std::string(value, 16'384), std::string(16'384, 't'));
  EXPECT_NE(annotation->link.load(), nullptr) << "listed on first use";

  handler->UpdateStackTraces("x");
  EXPECT_EQ(annotation->size, 1u);
  EXPECT_EQ(std::string(value, 16'384), "x" + std::string(16'383, '\0'));
}

TEST(CrashHandlerTest, PublishesItsRangesAndNamesAFailure) {
  logging::LogCapture log;
  std::unique_ptr<CrashHandler> handler = CrashHandler::Create(L"", "1", "p", {}, {});
  static const char kBlock[64] = {};
  EXPECT_EQ(kerfmark::GetKerfmarkInfo()->memory_ranges, 0u);
  EXPECT_FALSE(handler->RemoveMemoryRange(kBlock, sizeof(kBlock)));
  EXPECT_EQ(kerfmark::GetKerfmarkInfo()->memory_ranges, 0u);
  EXPECT_THAT(log.Take(), HasSubstr("Failed to remove memory region, range not found."));
  EXPECT_FALSE(handler->AddMemoryRange(kBlock + 1, SIZE_MAX)) << "its end wraps";
  EXPECT_EQ(kerfmark::GetKerfmarkInfo()->memory_ranges, 0u);
  EXPECT_THAT(log.Take(), HasSubstr("Failed to insert memory region, range is invalid."));
  EXPECT_FALSE(handler->RemoveMemoryRange(nullptr, 0));

  for (int i = 0; i < 64; ++i) ASSERT_TRUE(handler->AddMemoryRange(kBlock + i, 1));
  const uint64_t bag = kerfmark::GetKerfmarkInfo()->memory_ranges;
  ASSERT_NE(bag, 0u);
  EXPECT_EQ(reinterpret_cast<const uint64_t*>(bag)[126], reinterpret_cast<uintptr_t>(kBlock + 63));
  EXPECT_FALSE(handler->AddMemoryRange(kBlock, 1));
  const std::string logged = log.Take();
  EXPECT_THAT(logged, HasSubstr("no space available to insert range"));
  EXPECT_THAT(logged, HasSubstr("Failed to insert memory region, bag is likely full."));
}

class CrashHandlerDatabaseTest : public kerfmark::DatabaseTest {};

TEST_F(CrashHandlerDatabaseTest, CountsReportsByStateAndListsThem) {
  const kerfmark::UUID skipped = Commit();
  const kerfmark::UUID uploaded = Commit();
  Commit();
  ASSERT_EQ(database_->MarkUploadSkipped(skipped, 0), kerfmark::CrashReportDatabase::kOk);
  {
    std::unique_ptr<const kerfmark::CrashReportDatabase::UploadReport> report;
    ASSERT_EQ(database_->AcquireUploadReport(uploaded, &report, false),
              kerfmark::CrashReportDatabase::kOk);
    ASSERT_EQ(database_->RecordUploadResult(report.get(), true, "server-7"),
              kerfmark::CrashReportDatabase::kOk);
  }

  logging::LogCapture log;
  std::unique_ptr<CrashHandlerImpl> handler = HandlerOn(RootPath());
  const absl::StatusOr<DatabaseStats> stats = handler->DumpStatus();
  ASSERT_TRUE(stats.ok()) << stats.status();
  EXPECT_EQ(stats->pending_reports, 1);
  EXPECT_EQ(stats->completed_uploaded, 1);
  EXPECT_EQ(stats->completed_not_uploaded, 1);
  const std::string logged = log.Take();
  EXPECT_THAT(logged, HasSubstr("*** Completed (uploaded or skipped) reports"));
  EXPECT_THAT(logged, HasSubstr("Crash server ID: server-7\nCreation time: 20"));
  EXPECT_THAT(logged, HasSubstr("Uploaded: true\nLast upload attempt: 20"));
  EXPECT_THAT(logged, HasSubstr("+00:00\nUpload attempts: 1\n"));
  EXPECT_THAT(logged,
              HasSubstr("Uploaded: false\nLast upload attempt: 1970-01-01T00:00:00+00:00\n"));
}

TEST_F(CrashHandlerDatabaseTest, AnswersTheClientIdOfTheSettings) {
  kerfmark::UUID expected;
  ASSERT_TRUE(database_->GetSettings()->GetClientID(&expected));
  std::unique_ptr<CrashHandlerImpl> handler = HandlerOn(RootPath());
  EXPECT_EQ(handler->GetClientId(), expected.ToString());
  EXPECT_EQ(handler->GetClientId().size(), 36u);
}

}  // namespace
}  // namespace crash_reporter
