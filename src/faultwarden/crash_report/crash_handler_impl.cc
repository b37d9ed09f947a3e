#include "crash_report/crash_handler_impl.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "crash_report/text_conversions.h"
#include "kerfmark/client/annotation.h"
#include "kerfmark/client/capture_context.h"
#include "kerfmark/client/kerfmark_info.h"
#include "kerfmark/client/settings.h"
#include "kerfmark/client/uuid.h"
#include "mini_ostrivel/base/logging.h"

#ifndef FAULTWARDEN_CRASH_URL
#error "The build names the crash collector's address."
#endif

namespace crash_reporter {
namespace {

constexpr wchar_t kHandlerFileName[] = L"kerfmark_handler.exe";
constexpr wchar_t kDatabaseFolder[] = L"\\Kerfmark";
constexpr char kDefaultVersion[] = "debug";
constexpr char kNoRateLimit[] = "--no-rate-limit";
constexpr char kUploadUrl[] = FAULTWARDEN_CRASH_URL;
constexpr char kTimeFormat[] = "%Y-%m-%d%ET%H:%M:%E*S%Ez";

// Where GetModuleHandleExW is to look: at an address inside this library.
void AnchorOfThisLibrary() {}

std::string FormatTime(int64_t seconds) {
  return absl::FormatTime(kTimeFormat, absl::FromUnixSeconds(seconds), absl::UTCTimeZone());
}

bool CanOpenForReading(const base::FilePath& path) {
  // Shared as a stream shares it, so that a handler that another process holds open still counts.
  const HANDLE file = CreateFileW(path.value().c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

}  // namespace

std::unique_ptr<CrashHandler> CrashHandler::Create(
    std::wstring_view dir, std::string_view version, std::string_view product_id,
    const absl::flat_hash_map<std::string, std::string>& annotations,
    std::vector<std::wstring> attachments) {
  const base::FilePath database_path(dir.empty() ? std::wstring()
                                                 : std::wstring(dir) + kDatabaseFolder);
  return std::make_unique<CrashHandlerImpl>(database_path,
                                            version.empty() ? kDefaultVersion : version, product_id,
                                            annotations, std::move(attachments));
}

CrashHandlerImpl::CrashHandlerImpl(const base::FilePath& database_path, std::string_view version,
                                   std::string_view product_id,
                                   const absl::flat_hash_map<std::string, std::string>& annotations,
                                   std::vector<std::wstring> attachments)
    : database_path_(database_path),
      annotations_(annotations),
      attachments_(std::move(attachments)) {
  annotations_["ver"] = std::string(version);
  annotations_["prod"] = std::string(product_id);
}

CrashHandlerImpl::~CrashHandlerImpl() = default;

std::optional<base::FilePath> CrashHandlerImpl::GetDllPath() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<const wchar_t*>(&AnchorOfThisLibrary), &module)) {
    MO_PLOG(ERROR, logging::LastErrorCode())
        << "Failed to get module handle for crash reporting DLL";
    return std::nullopt;
  }
  // A path may be longer than MAX_PATH; a result that fills the buffer may have been cut.
  std::wstring name(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) {
      MO_PLOG(ERROR, logging::LastErrorCode())
          << "Failed to get module file name for crash reporting DLL";
      return std::nullopt;
    }
    if (length < name.size()) {
      name.resize(length);
      return base::FilePath(name).DirName();
    }
    name.resize(name.size() * 2);
  }
}

bool CrashHandlerImpl::StartHandler() {
  if (handler_connected_) return true;
  // Without this library's own folder there is no handler that we know to be ours: one in the
  // current directory could have been put there by anyone.
  const std::optional<base::FilePath> folder = GetDllPath();
  if (!folder) {
    MO_LOG(ERROR) << "Failed to start crash handler process.";
    return false;
  }
  return StartHandlerWithHandlerPath(folder->Append(kHandlerFileName));
}

bool CrashHandlerImpl::StartHandlerWithHandlerPath(const base::FilePath& handler) {
  if (handler_connected_) return true;
  if (!CanOpenForReading(handler)) {
    MO_LOG(ERROR) << "Can't find crash handler " << WideViewToUtf8OrFailed(handler.value());
  }
  kerfmark::Settings* settings = InitDatabase(true) ? database_->GetSettings() : nullptr;
  if (settings == nullptr) {
    MO_LOG(ERROR) << "Could not open kerfmark settings";
    return false;
  }
  settings->SetUploadsEnabled(true);

  const std::map<std::string, std::string> annotations(annotations_.begin(), annotations_.end());
  std::vector<base::FilePath> attachments;
  attachments.reserve(attachments_.size());
  for (const std::wstring& attachment : attachments_) attachments.emplace_back(attachment);
  const bool started = client_.StartHandler(handler, database_path_, base::FilePath(), kUploadUrl,
                                            annotations, {kNoRateLimit}, /*restartable=*/true,
                                            /*asynchronous_start=*/false, attachments);
  if (!started) {
    MO_LOG(ERROR) << "Failed to start crash handler process.";
    return false;
  }
  handler_connected_ = true;
  return true;
}

bool CrashHandlerImpl::AttachExistingHandler(std::wstring_view pipe_name) {
  if (handler_connected_) return true;
  MO_LOG(INFO) << "AttachExistingHandler is called. Pipe name: "
               << WideViewToUtf8OrFailed(pipe_name);
  if (!client_.AttachToHandlerPipe(std::wstring(pipe_name))) {
    MO_LOG(ERROR) << "Failed attaching to existing crash handler.";
    return false;
  }
  handler_connected_ = true;
  return true;
}

void CrashHandlerImpl::UpdateAnnotation(std::string_view key, std::string_view value) {
  const std::string key_copy(key);
  const std::string value_copy(value);
  KeyValueTable* table = GetAnnotationTable();
  table->SetKeyValue(key_copy, value_copy);
  kerfmark::GetKerfmarkInfo()->simple_annotations = reinterpret_cast<uintptr_t>(table);
}

void CrashHandlerImpl::UpdateStackTraces(std::string_view text) {
  kerfmark::AnnotationChain::Get();
  const std::string copy(text);
  kerfmark::Annotation* annotation = kerfmark::ExceptionInfoAnnotation();
  // Pads with NULs, so that no byte of a longer earlier text stays behind.
  std::strncpy(static_cast<char*>(annotation->value), copy.c_str(),
               kerfmark::kExceptionInfoCapacity);
  annotation->SetSize(static_cast<uint32_t>(
      std::min<size_t>(std::strlen(copy.c_str()), kerfmark::kExceptionInfoCapacity)));
}

std::wstring CrashHandlerImpl::GetIpcPipeName() {
  // The client keeps the name of a failed start or attachment too, which no handler serves.
  return handler_connected_ ? client_.HandlerPipeName() : std::wstring();
}

std::string CrashHandlerImpl::GetClientId() {
  kerfmark::Settings* settings = InitDatabase(false) ? database_->GetSettings() : nullptr;
  kerfmark::UUID client_id;
  if (settings == nullptr || !settings->GetClientID(&client_id)) {
    MO_LOG(ERROR) << "Can't get client ID";
    return std::string();
  }
  return client_id.ToString();
}

bool CrashHandlerImpl::AddMemoryRange(const char* base, size_t size) {
  const kerfmark::CheckedRange<uint64_t> range = {reinterpret_cast<uintptr_t>(base), size};
  if (!extra_memory_ranges_.Insert(range)) {
    MO_LOG(ERROR) << (range.IsValid() ? "Failed to insert memory region, bag is likely full."
                                      : "Failed to insert memory region, range is invalid.");
    return false;
  }
  kerfmark::GetKerfmarkInfo()->memory_ranges = reinterpret_cast<uintptr_t>(&extra_memory_ranges_);
  return true;
}

bool CrashHandlerImpl::RemoveMemoryRange(const char* base, size_t size) {
  if (!extra_memory_ranges_.Remove({reinterpret_cast<uintptr_t>(base), size})) {
    MO_LOG(ERROR) << "Failed to remove memory region, range not found.";
    return false;
  }
  kerfmark::GetKerfmarkInfo()->memory_ranges = reinterpret_cast<uintptr_t>(&extra_memory_ranges_);
  return true;
}

absl::flat_hash_map<std::string, std::string> CrashHandlerImpl::GetAnnotations() {
  absl::flat_hash_map<std::string, std::string> annotations = annotations_;
  for (size_t i = 0; i < KeyValueTable::kEntries; ++i) {
    const KeyValueTable::Entry& entry = annotation_table_.entry(i);
    if (entry.key[0] == '\0') continue;
    annotations[std::string(entry.key, strnlen(entry.key, KeyValueTable::kTextSize))] =
        std::string(entry.value, strnlen(entry.value, KeyValueTable::kTextSize));
  }
  return annotations;
}

absl::StatusOr<DatabaseStats> CrashHandlerImpl::DumpStatus() {
  if (!InitDatabase(false)) return absl::FailedPreconditionError("Kerfmark database is missing");

  MO_LOG(INFO) << "*** Completed (uploaded or skipped) reports";
  std::vector<kerfmark::CrashReportDatabase::Report> completed;
  if (const auto status = database_->GetCompletedReports(&completed);
      status != kerfmark::CrashReportDatabase::kOk) {
    MO_LOG(ERROR) << "Can't read completed reports: " << static_cast<int>(status);
    return absl::InternalError("Can't read completed reports");
  }
  const UploadCount completed_count = DumpReports(completed);

  MO_LOG(INFO) << "*** Pending reports";
  std::vector<kerfmark::CrashReportDatabase::Report> pending;
  if (const auto status = database_->GetPendingReports(&pending);
      status != kerfmark::CrashReportDatabase::kOk) {
    MO_LOG(ERROR) << "Can't read pending reports: " << static_cast<int>(status);
    return absl::InternalError("Can't read pending reports");
  }
  const UploadCount pending_count = DumpReports(pending);
  if (pending_count.uploaded_count > 0) {
    MO_LOG(ERROR) << "Found " << pending_count.uploaded_count
                  << " uploaded reports in pending list";
  }
  return DatabaseStats{
      .pending_reports = pending_count.not_uploaded_count,
      .completed_uploaded = completed_count.uploaded_count,
      .completed_not_uploaded = completed_count.not_uploaded_count,
  };
}

bool CrashHandlerImpl::RegisterWerModule(std::wstring dll_path) {
  return client_.RegisterWerModule(dll_path);
}

KeyValueTable* CrashHandlerImpl::GetAnnotationTable() { return &annotation_table_; }

bool CrashHandlerImpl::InitDatabase(bool create) {
  if (database_ != nullptr) return true;
  MO_LOG(INFO) << "Initializing crash reporting DB at \""
               << WideViewToUtf8OrFailed(database_path_.value()) << "\".";
  database_ = create ? kerfmark::CrashReportDatabase::Initialize(database_path_)
                     : kerfmark::CrashReportDatabase::OpenExisting(database_path_);
  if (database_ == nullptr) {
    MO_LOG(ERROR) << "Could not initialize crash reporting DB, create=" << (create ? 1 : 0);
    return false;
  }
  return true;
}

UploadCount CrashHandlerImpl::DumpReports(
    const std::vector<kerfmark::CrashReportDatabase::Report>& reports) {
  UploadCount count = {0, 0};
  std::string listing;
  for (const kerfmark::CrashReportDatabase::Report& report : reports) {
    absl::StrAppend(&listing, "\nDump: ", WideViewToUtf8OrFailed(report.file_path.value()), "\n",
                    "Crash server ID: ", report.id, "\n",
                    "Creation time: ", FormatTime(report.creation_time), "\n",
                    "Uploaded: ", report.uploaded ? "true" : "false", "\n",
                    "Last upload attempt: ", FormatTime(report.last_upload_attempt_time), "\n",
                    "Upload attempts: ", report.upload_attempts, "\n");
    ++(report.uploaded ? count.uploaded_count : count.not_uploaded_count);
  }
  MO_LOG(INFO) << listing;
  return count;
}

void SimulateCrash() {
  CONTEXT context;
  kerfmark::CaptureContext(&context);
  kerfmark::KerfmarkClient::DumpWithoutCrash(context);
}

}  // namespace crash_reporter
