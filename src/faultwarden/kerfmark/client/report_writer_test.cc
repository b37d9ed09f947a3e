#include <filesystem>
#include <map>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kerfmark/client/crash_report_database.h"
#include "kerfmark/client/database_test_support.h"

namespace kerfmark {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using Database = CrashReportDatabase;

class ReportWriterTest : public DatabaseTest {};

TEST_F(ReportWriterTest, DeletesADumpThatWasNeverCommitted) {
  std::unique_ptr<Database::ReportWriter> first, second;
  ASSERT_EQ(database_->OpenNewReport(&first), Database::kOk);
  ASSERT_EQ(database_->OpenNewReport(&second), Database::kOk);
  EXPECT_NE(first->ReportID(), second->ReportID());
  const std::filesystem::path first_path(first->file_path().value());
  EXPECT_EQ(first_path, DumpPath(first->ReportID()));
  EXPECT_TRUE(std::filesystem::exists(first_path));
  ASSERT_TRUE(first->writer()->Write("partial", 7));

  first.reset();
  EXPECT_FALSE(std::filesystem::exists(first_path));
  const UUID uuid = second->ReportID();
  UUID committed;
  ASSERT_EQ(database_->CommitNewReport(std::move(second), &committed), Database::kOk);
  EXPECT_EQ(committed, uuid);
  EXPECT_TRUE(std::filesystem::exists(DumpPath(uuid)));
  EXPECT_EQ(std::filesystem::path(Find(uuid).file_path.value()), DumpPath(uuid));
}

TEST_F(ReportWriterTest, OpensTheAttachmentsOfAnUploadInNameOrder) {
  const UUID bare = Commit();
  const UUID attached = Commit();
  const std::filesystem::path folder = root() / "attachments" / attached.ToString();
  std::filesystem::create_directories(folder / "subfolder");
  WriteWholeFile(folder / "b", "bee");
  WriteWholeFile(folder / "a", "ay");

  std::unique_ptr<const Database::UploadReport> upload;
  ASSERT_EQ(database_->AcquireUploadReport(bare, &upload, false), Database::kOk);
  EXPECT_THAT(upload->GetAttachments(), IsEmpty());
  ASSERT_EQ(database_->AcquireUploadReport(attached, &upload, false), Database::kOk);
  std::map<std::string, std::string> contents;
  for (const auto& [name, reader] : upload->GetAttachments()) {
    char buffer[8];
    const FileOperationResult read = reader->Read(buffer, sizeof(buffer));
    contents[name] = std::string(buffer, read > 0 ? read : 0);
  }
  EXPECT_THAT(contents, ElementsAre(Pair("a", "ay"), Pair("b", "bee")));
  EXPECT_EQ(upload->total_size, 4u + 5u);
}

}  // namespace
}  // namespace kerfmark
