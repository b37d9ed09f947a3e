#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/statusor.h"
#include "crash_report/key_value_table.h"
#include "mini_ostrivel/base/file_path.h"

namespace crash_reporter {

// The counts of the crash report database.
struct DatabaseStats {
  int32_t pending_reports;         // Pending, not marked uploaded.
  int32_t completed_uploaded;      // Completed and uploaded.
  int32_t completed_not_uploaded;  // Completed without an upload.
};

// The process's one link to the crash handler executable: it starts the handler or attaches to a
// running one, keeps what the handler reads out of this process at crash time, and answers for the
// crash report database that it shares with the handler.
//
// Not thread-safe: the library's global mutex serializes every call. Operations report failure by
// their result and log its cause; none throws by itself.
class CrashHandler {
 public:
  // The handler's database goes into `dir` + "\Kerfmark", or nowhere when `dir` is empty (every
  // start then fails). An empty `version` becomes "debug". The handler receives `annotations`,
  // with "ver" and "prod" set to `version` and `product_id`, and `attachments` on its command
  // line. Never null.
  static std::unique_ptr<CrashHandler> Create(
      std::wstring_view dir, std::string_view version, std::string_view product_id,
      const absl::flat_hash_map<std::string, std::string>& annotations,
      std::vector<std::wstring> attachments);

  virtual ~CrashHandler() = default;

  // Each start or attachment answers true at once once one has succeeded: a process serves one
  // handler for its whole life. Until then each one tries again.

  // Starts the "kerfmark_handler.exe" that lies next to this library.
  virtual bool StartHandler() = 0;
  // Starts `handler`, synchronously: true once it runs and has answered on its pipe.
  virtual bool StartHandlerWithHandlerPath(const base::FilePath& handler) = 0;
  // Registers this process with the handler that serves `pipe_name`.
  virtual bool AttachExistingHandler(std::wstring_view pipe_name) = 0;

  // Sets an annotation of the table that dumps carry. Never removes one: an empty value is kept.
  virtual void UpdateAnnotation(std::string_view key, std::string_view value) = 0;
  // Sets the stack-trace text of dumps, "exception_info", cut after 16,384 bytes.
  virtual void UpdateStackTraces(std::string_view text) = 0;

  // The pipe of the handler that serves this process; empty until a start or attachment succeeded.
  virtual std::wstring GetIpcPipeName() = 0;
  // The database's client id as 36 characters of text; empty when it cannot be read.
  virtual std::string GetClientId() = 0;

  // A range of this process's memory that every dump is to include; false when 64 are held.
  virtual bool AddMemoryRange(const char* base, size_t size) = 0;
  // Forgets one range that AddMemoryRange took; false when none equals it.
  virtual bool RemoveMemoryRange(const char* base, size_t size) = 0;

  // The start-up annotations, overridden by the table's.
  virtual absl::flat_hash_map<std::string, std::string> GetAnnotations() = 0;

  // FAILED_PRECONDITION when there is no database yet; INTERNAL when it cannot be read.
  virtual absl::StatusOr<DatabaseStats> DumpStatus() = 0;

  // Registers `dll_path` with Windows Error Reporting for this process; false before a start or
  // attachment.
  virtual bool RegisterWerModule(std::wstring dll_path) = 0;

  virtual KeyValueTable* GetAnnotationTable() = 0;
};

// Has the handler write a dump of this process as it is at the call, and goes on. Needs no crash
// handler object; without a connected handler nothing is written.
void SimulateCrash();

}  // namespace crash_reporter
