// Shows what a run of the example host left behind: the record batches that reached the logging
// service, decoded, and the crash report that the handler wrote.
//
//   demo_report --dump=FILE REQUEST...
//
// Each REQUEST is the body of one upload, a serialized LogRequest. Exits with 1 when a request or
// batch does not parse, or the dump holds no exception.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_split.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "support/file_contents.h"
#include "support/minidump.h"
#include "zorv/games/tesselwick/logging/event_codes.pb.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace {

using ::wireless_kelvane_zorv_tesselwick::Record;
using ::wireless_kelvane_zorv_tesselwick::RecordDetails;
using ::wireless_kelvane_zorv_tesselwick::TesselwickRecordBatch;
using ::wireless_kelvane_zorv_zorvlog::LogRequest;

// Length in characters of the bar for the fullest bucket; the others are scaled to it.
constexpr int kBarWidth = 40;
constexpr std::string_view kDumpFlag = "--dump=";

// The range check comes before the cast because the enum functions take an int: 4294967301 would
// otherwise narrow to 5 and print the name of an unrelated event. Such a code, like one the enum
// lacks, prints as its number.
std::string EventName(int64_t code) {
  if (code >= INT32_MIN && code <= INT32_MAX &&
      tesselwick::logging::TesselwickEventCode_IsValid(static_cast<int>(code))) {
    return tesselwick::logging::TesselwickEventCode_Name(
        static_cast<tesselwick::logging::TesselwickEventCode>(code));
  }
  return absl::StrFormat("event %d", code);
}

void PrintHistogram(const RecordDetails& details) {
  // Starting at 1 keeps the division below defined when every count is 0.
  int64_t most = 1;
  for (const auto& bucket : details.histogram_buckets()) most = std::max(most, bucket.count());
  for (const auto& bucket : details.histogram_buckets()) {
    // Multiplying before dividing keeps the integer result useful: with counts of 10 and 4, the
    // bars are 40 and 4 * 40 / 10 = 16 long. A bar is at least one character, even for a count of
    // 0.
    const auto width = static_cast<int>(bucket.count() * kBarWidth / most);
    absl::PrintF("      %5d to %5d  %-*s %d\n", bucket.range_start(), bucket.range_end(), kBarWidth,
                 std::string(std::max(width, 1), '#'), bucket.count());
  }
}

// Builds the line piece by piece, since each detail is optional and is printed only when the
// record has it. A histogram follows on lines of its own.
void PrintRecord(const Record& record) {
  std::string line = absl::StrFormat("    %-34s", EventName(record.event_code()));
  if (record.client_timing_info().has_elapsed_timing()) {
    const auto& span = record.client_timing_info().elapsed_timing();
    // Both ends are in microseconds, so a span of 1500 prints as 1.5 ms.
    const int64_t microseconds = span.end_client_time_usec() - span.start_client_time_usec();
    absl::StrAppendFormat(&line, " over %.1f ms", static_cast<double>(microseconds) / 1000.0);
  }
  const RecordDetails& details = record.event_details();
  if (details.has_event_descriptor()) {
    absl::StrAppendFormat(&line, " descriptor %d", details.event_descriptor());
  }
  if (details.has_metric_value())
    absl::StrAppendFormat(&line, " metric %d", details.metric_value());
  if (details.has_high_frequency_count()) {
    absl::StrAppendFormat(&line, " count %d", details.high_frequency_count());
  }
  if (details.has_package_details()) {
    absl::StrAppendFormat(&line, " %s %s", details.package_details().package_name(),
                          details.package_details().version_string());
  }
  if (details.has_statistics()) {
    absl::StrAppendFormat(&line, " summary: %d values, mean %.1f",
                          details.statistics().num_values(), details.statistics().mean());
  }
  // The name is padded for what may follow it; a record without details ends there.
  absl::PrintF("%s\n", absl::StripTrailingAsciiWhitespace(line));
  if (details.histogram_buckets_size() > 0) PrintHistogram(details);
}

// The number only labels the output. A batch that does not parse prints nothing to standard
// output, because parsing comes before the heading.
bool PrintBatch(const std::string& bytes, int number) {
  TesselwickRecordBatch batch;
  if (!batch.ParseFromString(bytes)) {
    absl::FPrintF(stderr, "demo_report: batch %d does not parse\n", number);
    return false;
  }
  const auto& invariants = batch.session_invariants();
  absl::PrintF("  Batch %d, session %s: %d records", number, batch.session_info().session_id(),
               batch.records_size());
  // The heading's line is still open here, and the system's details join it. Processor and locale
  // are not checked separately: when absent they print as the protobuf defaults, 0 and empty text.
  if (invariants.has_os()) {
    absl::PrintF(" (Windows %s build %s, %d cores, locale %s-%s)", invariants.os().os_version(),
                 invariants.os().os_build(), invariants.cpu().num_cores(),
                 invariants.locale().language_code(), invariants.locale().country_code());
  }
  absl::PrintF("\n");
  for (const Record& record : batch.records()) PrintRecord(record);
  return true;
}

// Stops at the first request or batch that fails, leaving later ones unprinted. Success also needs
// at least one batch, so an empty list of requests, or requests without events, counts as failure.
bool PrintUploads(const std::vector<std::filesystem::path>& requests) {
  absl::PrintF("The logging service received %d uploads.\n", requests.size());
  int batches = 0;
  for (const auto& path : requests) {
    LogRequest request;
    if (!request.ParseFromString(test_support::ReadFile(path))) {
      absl::FPrintF(stderr, "demo_report: %s is no LogRequest\n", path.string());
      return false;
    }
    for (const auto& event : request.log_event()) {
      // The number runs on across uploads: if the first holds two batches, the second upload
      // starts with batch 3.
      if (!PrintBatch(event.source_extension(), ++batches)) return false;
    }
  }
  return batches > 0;
}

// Prints the exception's code and thread, then the annotations, one to a line.
bool PrintCrash(const std::filesystem::path& dump) {
  const std::optional<test_support::DumpSummary> summary = test_support::ReadDump(dump);
  if (!summary) {
    absl::FPrintF(stderr, "demo_report: %s holds no exception\n", dump.string());
    return false;
  }
  absl::PrintF("\nThe crash handler wrote a report: exception 0x%08X on thread %d.\n",
               summary->code, summary->thread_id);
  // Skipping empty pieces avoids a blank line where the text ends with a line feed.
  for (std::string_view line : absl::StrSplit(summary->annotations, '\n', absl::SkipEmpty())) {
    absl::PrintF("    %s\n", line);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dump;
  std::vector<std::filesystem::path> requests;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // The flag may stand anywhere among the requests, and the last one wins. Any other argument is
    // taken as a request's path.
    if (argument.starts_with(kDumpFlag)) {
      dump = argument.substr(kDumpFlag.size());
    } else {
      requests.emplace_back(argument);
    }
  }
  // Covers both a missing flag and "--dump=" with nothing after it; exit code 2 sets wrong usage
  // apart from a failed report.
  if (dump.empty()) {
    absl::FPrintF(stderr, "Usage: demo_report --dump=FILE REQUEST...\n");
    return 2;
  }
  // Both results are computed before they are combined, so that a failure in the uploads does not
  // suppress the crash report.
  const bool uploads = PrintUploads(requests);
  const bool crash = PrintCrash(dump);
  return uploads && crash ? 0 : 1;
}
