// Listing the crash report database reads and sizes every record, so its cost grows with the
// number of reports; it must grow linearly, from 100 reports to 1,000: the RMS of the linear fit
// stays within 10%.

#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "benchmark_limit.h"
#include "kerfmark/client/crash_report_database.h"
#include "support/temp_folder.h"

namespace {

using kerfmark::CrashReportDatabase;

void CommitReports(CrashReportDatabase& database, int count) {
  const std::string dump(4096, 'd');
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<CrashReportDatabase::ReportWriter> writer;
    database.OpenNewReport(&writer);
    writer->writer()->Write(dump.data(), dump.size());
    kerfmark::UUID uuid;
    database.CommitNewReport(std::move(writer), &uuid);
  }
}

void ListPendingReports(benchmark::State& state) {
  const test_support::TempFolder folder;
  const std::unique_ptr<CrashReportDatabase> database =
      CrashReportDatabase::Initialize(base::FilePath(folder.path().wstring()).Append(L"db"));
  const auto count = static_cast<int>(state.range(0));
  CommitReports(*database, count);
  for (auto _ : state) {
    std::vector<CrashReportDatabase::Report> reports;
    database->GetPendingReports(&reports);
    if (static_cast<int>(reports.size()) != count) state.SkipWithError("reports went missing");
  }
  state.SetComplexityN(count);
  state.SetItemsProcessed(state.iterations() * count);
}
// Once: the fit takes the runs of every repetition, so repeating them would measure how the machine
// varies between repetitions rather than how listing grows.
BENCHMARK(ListPendingReports)->Arg(100)->Arg(1000)->Complexity(benchmark::oN)->Repetitions(1);
BENCHMARK_LIMIT("ListPendingReports/repeats:1_RMS", "0.1");

}  // namespace
