#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "kerfmark/client/crash_report_database.h"
#include "support/replaced_import.h"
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

// While it lives, the `failing_call`th WriteFile that the code in this executable makes fails with
// ERROR_DISK_FULL, writing nothing; the others go through. One at a time.
class FailingWriteFile {
 public:
  explicit FailingWriteFile(int failing_call);

 private:
  static BOOL WINAPI Write(HANDLE file, const void* data, DWORD size, DWORD* written,
                           OVERLAPPED* overlapped);

  static inline int failing_call_ = 0;
  static inline int calls_ = 0;
  static inline decltype(&::WriteFile) original_ = nullptr;
  test_support::ReplacedImport<decltype(&::WriteFile)> replaced_;
};

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& contents);

}  // namespace kerfmark
