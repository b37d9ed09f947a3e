#include "mini_ostrivel/base/logging.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <iomanip>

#include "mini_ostrivel/base/string_printf.h"
#include "mini_ostrivel/base/utf_string_conversions.h"

namespace logging {
namespace {

static_assert(sizeof(unsigned long) == sizeof(DWORD));

constexpr const char* kSeverityNames[] = {"INFO", "WARNING", "ERROR", "ERROR_REPORT", "FATAL"};
constexpr LogSeverity kNamedSeverities = sizeof(kSeverityNames) / sizeof(kSeverityNames[0]);

// Nothing is written until the host's crash reporting selects a destination.
std::atomic<uint32_t> g_logging_destination = 1;

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '\\' || *c == '/') base = c + 1;
  }
  return base;
}

}  // namespace

bool SetLogDestination(const LoggingSettings& settings) {
  g_logging_destination.store(settings.logging_dest, std::memory_order_relaxed);
  return true;
}

LogMessage::LogMessage(const char* /*function*/, const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {
  WritePrefix();
}

LogMessage::LogMessage(const char* /*function*/, const char* file, int line, std::string* result)
    : file_(file), line_(line), severity_(LOG_FATAL) {
  WritePrefix();
  stream_ << "Check failed: " << *result << ". ";
  delete result;
}

LogMessage::~LogMessage() { Emit(); }

void LogMessage::WritePrefix() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // The zeros pad the time alone: the caller's text gets the stream's own fill.
  const char fill = stream_.fill('0');
  stream_ << '[' << GetCurrentProcessId() << ':' << GetCurrentThreadId() << ':' << std::setw(4)
          << now.wYear << std::setw(2) << now.wMonth << std::setw(2) << now.wDay << ','
          << std::setw(2) << now.wHour << std::setw(2) << now.wMinute << std::setw(2) << now.wSecond
          << '.' << std::setw(3) << now.wMilliseconds << ':';
  stream_.fill(fill);
  if (severity_ >= 0 && severity_ < kNamedSeverities) {
    stream_ << kSeverityNames[severity_];
  } else if (severity_ < 0) {
    stream_ << "VERBOSE" << -static_cast<int64_t>(severity_);
  } else {
    stream_ << severity_;
  }
  stream_ << ' ' << BaseName(file_) << ':' << line_ << "] ";
}

void LogMessage::Emit() {
  if (emitted_) return;
  emitted_ = true;
  stream_ << '\n' << std::flush;
  const std::string line = stream_.str();
  const uint32_t destination = g_logging_destination.load(std::memory_order_relaxed);
  if (destination & LOG_TO_STDERR) {
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
  }
  if (destination & LOG_TO_SYSTEM_DEBUG_LOG) {
    OutputDebugStringW(base::Utf8ToUtf16(line).c_str());
  }
  if (severity_ == LOG_FATAL) __debugbreak();
}

Win32ErrorLogMessage::Win32ErrorLogMessage(const char* function, const char* file, int line,
                                           LogSeverity severity, unsigned long error)
    : LogMessage(function, file, line, severity), error_(error) {}

Win32ErrorLogMessage::~Win32ErrorLogMessage() {
  stream() << ": " << FormatSystemError(error_);
  Emit();
}

unsigned long LastErrorCode() { return GetLastError(); }

std::string FormatSystemError(unsigned long error) {
  constexpr DWORD kCapacity = 256;
  wchar_t text[kCapacity];
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, error, 0, text, kCapacity, nullptr);
  if (length == 0) {
    const DWORD lookup_error = GetLastError();
    return base::PrintfToString("Error %u while retrieving error %u",
                                static_cast<unsigned>(lookup_error), static_cast<unsigned>(error));
  }
  if (text[length - 1] == L' ') --length;
  return base::PrintfToString("%s (%u)", base::Utf16ToUtf8({text, length}).c_str(),
                              static_cast<unsigned>(error));
}

}  // namespace logging
