/*
 * Collects an entry in a stream and writes it whole when the logger is destroyed, with one mutex
 * keeping entries from mixing. FATAL entries and failed checks also write the stack before the
 * process stops.
 */
#include "vek/base/logger.h"

#include <atomic>
#include <cstdlib>

#include "absl/base/const_init.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "vek/base/port/fatal_stop.h"
#include "vek/base/port/log_entry_writer.h"
#include "vek/base/port/stack_trace.h"
#include "vek/base/static_deleter.h"

namespace vek::base {
namespace {

// Constant-initialised, so code that logs during static initialisation finds the mutex ready.
ABSL_CONST_INIT absl::Mutex g_log_mutex(absl::kConstInit);
std::atomic<port::LogEntryWriter*> g_writer = nullptr;

port::LogEntryWriter* GetLogEntryWriter() {
  return GetOrMakeSingleton(&g_writer, "port::LogEntryWriter*",
                            [] { return port::CreateDefaultLogEntryWriter().release(); });
}

void WriteStackTrace(int32_t severity) {
  const absl::MutexLock lock(&g_log_mutex);
  port::StackTrace trace;
  GetLogEntryWriter()->Write(severity, absl::StrCat("Dumping stack:\n", trace.ToString(), "\n"));
}

}  // namespace

Logger::Logger(const char* file, int line, int32_t severity) : severity_(severity) {
  stream_ << "[" << file << ":" << line << "] ";
}

Logger::~Logger() {
  Flush();
  // Compares for equality, so DFATAL, though numbered higher, does not stop the process.
  if (severity_ == kSeverityFATAL) port::FatalStop();
}

void Logger::Flush() {
  {
    const absl::MutexLock lock(&g_log_mutex);
    GetLogEntryWriter()->Write(severity_, stream_.str());
  }
  // WriteStackTrace locks g_log_mutex itself, and absl::Mutex is not reentrant, so the block above
  // must release it first.
  if (severity_ == kSeverityFATAL) WriteStackTrace(severity_);
}

CheckFailureLogger::~CheckFailureLogger() {
  Flush();
  // Aborting here keeps the base destructor from running, which would write the entry a second
  // time.
  std::abort();
}

std::string CheckMessage(std::string_view check, std::string_view expression) {
  return absl::StrCat(check, " failed: expression='", expression, "' ");
}

void EnsureLogEntryWriter() { GetLogEntryWriter(); }

}  // namespace vek::base
