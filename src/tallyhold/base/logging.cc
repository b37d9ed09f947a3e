#include "base/logging.h"

#include <cstdlib>
#include <string>

#include "absl/base/internal/raw_logging.h"
#include "absl/base/internal/sysinfo.h"
#include "absl/log/globals.h"
#include "absl/log/internal/globals.h"
#include "absl/log/internal/log_format.h"
#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "absl/time/clock.h"
#include "absl/types/span.h"
#include "base/examine_stack.h"

namespace base {
namespace {

absl::LogSeverity InRange(absl::LogSeverity severity) {
  if (severity <= absl::LogSeverity::kInfo) return absl::LogSeverity::kInfo;
  if (severity > absl::LogSeverity::kFatal) return absl::LogSeverity::kError;
  return severity;
}

// The text after the last separator of either kind, as file names arrive in both forms.
absl::string_view BaseName(const char* file) {
  const absl::string_view path = file == nullptr ? "" : file;
  const size_t separator = path.find_last_of("/\\");
  return separator == absl::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace

void InternalLogHook(absl::LogSeverity severity, const char* file, int line,
                     const std::string& message) {
  LOG(LEVEL(InRange(severity))).AtLocation(file == nullptr ? "" : file, line) << message;
}

bool RawLogPrefixHook(absl::LogSeverity severity, const char* file, int line, char** buffer,
                      int* size) {
  if (severity < absl::MinLogLevel()) return false;
  if (absl::log_internal::IsInitialized() && severity < absl::LogSeverity::kError &&
      severity < absl::StderrThreshold()) {
    return false;
  }
  absl::Span<char> room(*buffer, static_cast<size_t>(*size));
  const size_t written = absl::log_internal::FormatLogPrefix(
      severity, absl::Now(), absl::base_internal::GetTID(), BaseName(file), line,
      absl::log_internal::PrefixFormat::kRaw, room);
  *buffer += written;
  *size -= static_cast<int>(written);
  return true;
}

void RawLogAbortHook(const char* /*file*/, int /*line*/, const char* /*buffer_start*/,
                     const char* /*prefix_end*/, const char* /*buffer_end*/) {
  DumpStackTrace(1, WriteToStandardError, nullptr);
  // The stack is out already: the failure handler that catches the abort must not print it again.
  absl::log_internal::SetSuppressSigabortTrace(true);
  std::abort();
}

}  // namespace base

namespace {

[[maybe_unused]] const bool hooks_installed = [] {
  // Until its logging counts as initialized, the dependency puts a notice of its own before the
  // first line on the host's standard error stream. Initialized, it writes there only the lines at
  // or above its standard-error threshold: at INFO, every line, as before. Its time zone stays
  // unset, so that each line keeps its prefix too.
  absl::log_internal::SetInitialized();
  absl::SetStderrThreshold(absl::LogSeverityAtLeast::kInfo);
  absl::raw_log_internal::RegisterInternalLogFunction(base::InternalLogHook);
  absl::raw_log_internal::RegisterLogFilterAndPrefixHook(base::RawLogPrefixHook);
  absl::raw_log_internal::RegisterAbortHook(base::RawLogAbortHook);
  return true;
}();

}  // namespace
