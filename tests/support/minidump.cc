#include "support/minidump.h"

#include <windows.h>

#include <dbghelp.h>

#include <cstring>
#include <string>
#include <string_view>

#include "support/file_contents.h"

namespace test_support {
namespace {

constexpr ULONG32 kSignature = 0x504D444D;  // "MDMP"

// The bytes of the first stream of `type`, or nothing. Every offset is checked against the file.
std::optional<std::string_view> Stream(std::string_view dump, uint32_t type) {
  MINIDUMP_HEADER header;
  if (dump.size() < sizeof(header)) return std::nullopt;
  std::memcpy(&header, dump.data(), sizeof(header));
  if (header.Signature != kSignature) return std::nullopt;
  for (ULONG32 i = 0; i < header.NumberOfStreams; ++i) {
    MINIDUMP_DIRECTORY entry;
    const size_t at = header.StreamDirectoryRva + size_t{i} * sizeof(entry);
    if (at + sizeof(entry) > dump.size()) return std::nullopt;
    std::memcpy(&entry, dump.data() + at, sizeof(entry));
    if (entry.StreamType != type) continue;
    if (size_t{entry.Location.Rva} + entry.Location.DataSize > dump.size()) return std::nullopt;
    return dump.substr(entry.Location.Rva, entry.Location.DataSize);
  }
  return std::nullopt;
}

}  // namespace

std::optional<DumpSummary> ReadDump(const std::filesystem::path& path) {
  const std::string bytes = ReadFile(path);
  const std::optional<std::string_view> exception_stream = Stream(bytes, ExceptionStream);
  if (!exception_stream || exception_stream->size() < sizeof(MINIDUMP_EXCEPTION_STREAM)) {
    return std::nullopt;
  }
  MINIDUMP_EXCEPTION_STREAM exception;
  std::memcpy(&exception, exception_stream->data(), sizeof(exception));
  DumpSummary summary;
  summary.code = exception.ExceptionRecord.ExceptionCode;
  summary.thread_id = exception.ThreadId;
  if (const auto annotations = Stream(bytes, kAnnotationStreamType)) {
    summary.annotations = std::string(*annotations);
  }
  if (const auto startup = Stream(bytes, kStartupStreamType)) summary.startup = *startup;
  std::string_view memory = Stream(bytes, kMemoryRangesStreamType).value_or("");
  uint64_t range[2];
  while (memory.size() >= sizeof(range)) {
    std::memcpy(range, memory.data(), sizeof(range));
    memory.remove_prefix(sizeof(range));
    const std::string_view contents = memory.substr(0, range[1]);
    summary.memory[range[0]] = std::string(contents);
    memory.remove_prefix(contents.size());
  }
  return summary;
}

}  // namespace test_support
