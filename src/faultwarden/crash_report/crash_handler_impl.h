#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/statusor.h"
#include "crash_report/address_range_bag.h"
#include "crash_report/crash_handler.h"
#include "crash_report/key_value_table.h"
#include "kerfmark/client/crash_report_database.h"
#include "kerfmark/client/kerfmark_client.h"
#include "mini_ostrivel/base/file_path.h"

namespace crash_reporter {

// How many of a list of reports were uploaded.
struct UploadCount {
  int32_t uploaded_count;
  int32_t not_uploaded_count;
};

// The crash handler object. The table and the bag are read by the handler out of this object's
// memory, so the object must not move once an annotation or a range has published their addresses.
class CrashHandlerImpl : public CrashHandler {
 public:
  CrashHandlerImpl(const base::FilePath& database_path, std::string_view version,
                   std::string_view product_id,
                   const absl::flat_hash_map<std::string, std::string>& annotations,
                   std::vector<std::wstring> attachments);
  CrashHandlerImpl(const CrashHandlerImpl&) = delete;
  CrashHandlerImpl& operator=(const CrashHandlerImpl&) = delete;
  ~CrashHandlerImpl() override;

  bool StartHandler() override;
  bool StartHandlerWithHandlerPath(const base::FilePath& handler) override;
  bool AttachExistingHandler(std::wstring_view pipe_name) override;
  void UpdateAnnotation(std::string_view key, std::string_view value) override;
  void UpdateStackTraces(std::string_view text) override;
  std::wstring GetIpcPipeName() override;
  std::string GetClientId() override;
  bool AddMemoryRange(const char* base, size_t size) override;
  bool RemoveMemoryRange(const char* base, size_t size) override;
  absl::flat_hash_map<std::string, std::string> GetAnnotations() override;
  absl::StatusOr<DatabaseStats> DumpStatus() override;
  bool RegisterWerModule(std::wstring dll_path) override;
  KeyValueTable* GetAnnotationTable() override;

 private:
  // The folder of this library, or nothing after an ERROR line.
  static std::optional<base::FilePath> GetDllPath();

  // Opens the database, creating it with `create`; once open it stays so. Logs a failure.
  bool InitDatabase(bool create);

  // Logs the reports as one INFO line, and counts them.
  static UploadCount DumpReports(const std::vector<kerfmark::CrashReportDatabase::Report>& reports);

  // Members are destroyed in the reverse order: attachments, annotations, database, client, path.
  base::FilePath database_path_;
  kerfmark::KerfmarkClient client_;
  std::unique_ptr<kerfmark::CrashReportDatabase> database_;
  kerfmark::TSimpleAddressRangeBag extra_memory_ranges_;
  absl::flat_hash_map<std::string, std::string> annotations_;
  std::vector<std::wstring> attachments_;
  KeyValueTable annotation_table_;
  bool handler_connected_ = false;
};

}  // namespace crash_reporter
