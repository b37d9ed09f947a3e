#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "kerfmark/client/crash_report_database.h"
#include "support/temp_folder.h"

namespace kerfmark {

// A database in a new folder, for tests.
class DatabaseTest : public testing::Test {
 protected:
  DatabaseTest();

  const std::filesystem::path& root() const { return root_; }
  base::FilePath RootPath() const { return base::FilePath(root_.wstring()); }
  std::filesystem::path DumpPath(const UUID& uuid) const;

  // Writes and commits a report whose dump holds `contents`.
  UUID Commit(const std::string& contents = "dump");

  CrashReportDatabase::Report Find(const UUID& uuid);
  std::vector<CrashReportDatabase::Report> Pending();
  std::vector<CrashReportDatabase::Report> Completed();

  test_support::TempFolder folder_;
  std::filesystem::path root_;
  std::unique_ptr<CrashReportDatabase> database_;
};

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& contents);

}  // namespace kerfmark
