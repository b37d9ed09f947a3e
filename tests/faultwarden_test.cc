// faultwarden.dll as a host uses it: loaded into this process, which is the host, with the
// stand-in crash handler. Each test runs in a process of its own, since a process registers once.

#include "faultwarden.h"

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kerfmark/client/crash_report_database.h"
#include "kerfmark/client/settings.h"
#include "kerfmark/client/uuid.h"
#include "kerfmark/client/wer_runtime_exception_information.h"
#include "mini_ostrivel/base/file_path.h"
#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/loaded_dll.h"
#include "support/minidump.h"
#include "support/process_resources.h"
#include "support/temp_folder.h"

namespace {

using ::test_support::BuiltFile;
using ::test_support::ChildProcess;
using ::test_support::DumpSummary;
using ::test_support::LoadedDll;
using ::test_support::ReadDump;
using ::test_support::ReadFile;
using ::test_support::ResourcesAroundReloads;
using ::test_support::TempFolder;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;
using ::testing::SizeIs;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAreArray;

// The code that a dump asked for by send_simulated_crash_report carries, where no exception has
// taken place. The tests compare it to tell such a dump from one of a real crash.
constexpr uint32_t kDumpWithoutCrashCode = 0x0517A7ED;
// Windows ends a process that dies of an unhandled exception with the exception's code as its exit
// status, so the tests expect this one value twice: from the child's Wait() and in the dump.
constexpr uint32_t kIllegalInstructionCode = 0xC000001D;
constexpr uint32_t kAbortCode = 0x40000015;

// The exports, as a host finds them.
struct Faultwarden {
  // The macro uses each name three times: as the member to fill, as the declaration in
  // faultwarden.h that gives the type, and as the text to look up. For get_client_id it yields
  // get_client_id(dll.Export<decltype(::get_client_id)>("get_client_id")). The leading :: is
  // needed, since inside the struct the bare name would find the member. Only pointers are kept,
  // so the LoadedDll must outlive this object.
  explicit Faultwarden(const LoadedDll& dll)
#define FAULTWARDEN_EXPORT(name) name(dll.Export<decltype(::name)>(#name))
      : FAULTWARDEN_EXPORT(register_crash_handler),
        FAULTWARDEN_EXPORT(register_crash_handler_with_version),
        FAULTWARDEN_EXPORT(attach_existing_crash_handler_with_version),
        FAULTWARDEN_EXPORT(register_wer_module),
        FAULTWARDEN_EXPORT(get_ipc_pipe_name),
        FAULTWARDEN_EXPORT(get_ipc_pipename),
        FAULTWARDEN_EXPORT(get_client_id),
        FAULTWARDEN_EXPORT(update_annotation),
        FAULTWARDEN_EXPORT(update_stack_traces),
        FAULTWARDEN_EXPORT(set_gpu_description),
        FAULTWARDEN_EXPORT(get_annotations),
        FAULTWARDEN_EXPORT(add_memory_range),
        FAULTWARDEN_EXPORT(remove_memory_range),
        FAULTWARDEN_EXPORT(dump_status),
        FAULTWARDEN_EXPORT(send_simulated_crash_report),
        FAULTWARDEN_EXPORT(redirect_stderr) {
  }
#undef FAULTWARDEN_EXPORT

  // The types come from the header's declarations, so a changed signature there shows up here as a
  // compile error at the calls. Keep the members in the order of the initializers above, which is
  // the order in which they are filled. An added export needs a line in both lists.
  decltype(&::register_crash_handler) register_crash_handler;
  decltype(&::register_crash_handler_with_version) register_crash_handler_with_version;
  decltype(&::attach_existing_crash_handler_with_version)
      attach_existing_crash_handler_with_version;
  decltype(&::register_wer_module) register_wer_module;
  decltype(&::get_ipc_pipe_name) get_ipc_pipe_name;
  decltype(&::get_ipc_pipename) get_ipc_pipename;
  decltype(&::get_client_id) get_client_id;
  decltype(&::update_annotation) update_annotation;
  decltype(&::update_stack_traces) update_stack_traces;
  decltype(&::set_gpu_description) set_gpu_description;
  decltype(&::get_annotations) get_annotations;
  decltype(&::add_memory_range) add_memory_range;
  decltype(&::remove_memory_range) remove_memory_range;
  decltype(&::dump_status) dump_status;
  decltype(&::send_simulated_crash_report) send_simulated_crash_report;
  decltype(&::redirect_stderr) redirect_stderr;
};

// The shell allocates the path, and the caller has to free it with CoTaskMemFree. It is therefore
// copied into the result first.
std::filesystem::path LocalAppData() {
  wchar_t* path = nullptr;
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path), S_OK);
  std::filesystem::path result(path);
  CoTaskMemFree(path);
  return result;
}

// A product of its own for each test, with a blank and a character beyond ASCII. Process ids come
// again, and the folder of an earlier test may outlive it while its handler holds files there.
std::string UniqueProduct() {
  // The process id keeps tests that run at the same time apart, and the counter tells two
  // processes with the same id apart. The name is UTF-8, for example "Fault test ü 4312-98765" for
  // process 4312 at count 98765.
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return absl::StrCat("Fault test \xC3\xBC ", GetCurrentProcessId(), "-", now.QuadPart);
}

// The product is UTF-8. A path made straight from the std::string would be read in the process's
// code page on Windows, and the ü of UniqueProduct would name another folder, so u8path does the
// conversion.
std::filesystem::path ProductFolder(const std::string& product) {
  return LocalAppData() / "Velmor" / std::filesystem::u8path(product);
}

// For a product "p" this ends in Velmor\p\Faultwarden\Kerfmark. It has to match the folder that
// the DLL chooses, which LogsWhatEachCallDidOnceRegistered compares with the path in the DLL's own
// log.
std::filesystem::path DatabaseFolder(const std::string& product) {
  return ProductFolder(product) / "Faultwarden" / "Kerfmark";
}

// Calls get_annotations and takes over what it hands out: every key, every value and the two
// arrays are the caller's to free. The arrays are freed at a count of 0 too, since an unregistered
// process still gets two empty ones. The result is a map, so the order in which the DLL lists the
// annotations is lost here.
std::map<std::string, std::string> Annotations(const Faultwarden& api) {
  char** keys = nullptr;
  char** values = nullptr;
  const uint32_t count = api.get_annotations(&keys, &values);
  std::map<std::string, std::string> annotations;
  for (uint32_t i = 0; i < count; ++i) {
    // Both texts are copied into the map before their memory goes back.
    annotations[keys[i]] = values[i];
    CoTaskMemFree(keys[i]);
    CoTaskMemFree(values[i]);
  }
  CoTaskMemFree(keys);
  CoTaskMemFree(values);
  return annotations;
}

// The lines of a dump's start-up data that begin with `prefix`, in their order.
std::vector<std::string> StartupLines(const DumpSummary& dump, std::string_view prefix) {
  std::vector<std::string> lines;
  // The pieces are views into dump.startup, so the matching ones are copied into strings that can
  // outlive the dump. A newline at the end yields an empty last piece, which matches no prefix
  // that the tests use.
  for (const std::string_view line : absl::StrSplit(dump.startup, '\n')) {
    if (absl::StartsWith(line, prefix)) lines.emplace_back(line);
  }
  return lines;
}

// The counterpart of u8path: path.string() would convert to the process's code page, while the
// logs and dumps that the tests compare with hold UTF-8. u8string() gives char8_t elements, which
// are copied one by one into plain chars.
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The crash report database that the handler writes, read as the handler leaves it.
class Database {
 public:
  // A null pointer marks a database that could not be opened. The methods below dereference it
  // unchecked, so a test looks at exists() first wherever the database may be absent.
  explicit Database(const std::filesystem::path& path)
      : database_(kerfmark::CrashReportDatabase::OpenExisting(base::FilePath(path.wstring()))) {}

  bool exists() const { return database_ != nullptr; }

  // Reads the dump file of each pending report. A dump that cannot be read fails the test and is
  // left out, so the size of the result is the number of readable dumps, and it may be smaller
  // than the count that dump_status gives.
  std::vector<DumpSummary> PendingDumps() {
    std::vector<kerfmark::CrashReportDatabase::Report> pending;
    EXPECT_EQ(database_->GetPendingReports(&pending), kerfmark::CrashReportDatabase::kOk);
    std::vector<DumpSummary> dumps;
    for (const kerfmark::CrashReportDatabase::Report& report : pending) {
      std::optional<DumpSummary> dump = ReadDump(std::filesystem::path(report.file_path.value()));
      EXPECT_TRUE(dump.has_value()) << report.file_path;
      if (dump) dumps.push_back(*dump);
    }
    return dumps;
  }

  // The id as the database's settings hold it, in text form, to compare with what get_client_id
  // writes.
  std::string ClientId() {
    kerfmark::UUID id;
    EXPECT_TRUE(database_->GetSettings()->GetClientID(&id));
    return id.ToString();
  }

 private:
  std::unique_ptr<kerfmark::CrashReportDatabase> database_;
};

// Gives each test the loaded DLL, its exports and a product name, but registers nothing: a test
// registers itself, at the moment that it needs. The product's folder is removed in the
// destructor's body, which runs before the members are destroyed, so the DLL has not been let go
// by then.
class FaultwardenTest : public ::testing::Test {
 protected:
  ~FaultwardenTest() override {
    // The handler, which ends with this process, may still hold files there.
    std::error_code ignored;
    // The overload with an error code does not throw when a file is still in use. An exception out
    // of a destructor would end the process.
    std::filesystem::remove_all(ProductFolder(product_), ignored);
  }

  // Members are built in the order of their declaration, and api_ looks its exports up in dll_, so
  // dll_ has to stay first.
  const LoadedDll dll_{BuiltFile("faultwarden.dll")};
  const Faultwarden api_{dll_};
  const std::string product_ = UniqueProduct();
};

// The list is exact in both directions: an export added to the DLL, or one missing from it, fails
// here.
TEST_F(FaultwardenTest, ExportsExactlyItsInterface) {
  std::vector<std::string> names = dll_.ExportNames();
  // The order is by byte value, which puts capitals before small letters and the underscore
  // between them. A new name has to go into its sorted place in the list below.
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("DllMain", "OutOfProcessExceptionEventCallback",
                                 "OutOfProcessExceptionEventDebuggerLaunchCallback",
                                 "OutOfProcessExceptionEventSignatureCallback", "add_memory_range",
                                 "attach_existing_crash_handler_with_version", "dump_status",
                                 "get_annotations", "get_client_id", "get_ipc_pipe_name",
                                 "get_ipc_pipename", "redirect_stderr", "register_crash_handler",
                                 "register_crash_handler_with_version", "register_wer_module",
                                 "remove_memory_range", "send_simulated_crash_report",
                                 "set_gpu_description", "trigger_debugbreak", "trigger_ud2_crash",
                                 "update_annotation", "update_stack_traces"));
}

// The graphics stack, which can be slow to come up, is loaded only to describe the adapter.
TEST_F(FaultwardenTest, LoadingDoesNotLoadTheGraphicsStack) {
  // GetModuleHandleW only looks among the modules already loaded and loads nothing itself. The
  // fixture has loaded the DLL by now, so a null answer speaks for that load.
  EXPECT_EQ(GetModuleHandleW(L"dxgi.dll"), nullptr);
}

// Before any registration nothing is there to act on, and nothing is logged; several threads at
// once, with null pointers and short buffers, change nothing of that.
TEST_F(FaultwardenTest, EveryExportAnswersEmptyBeforeRegistration) {
  // Windows calls this export, not a host, so Faultwarden has no member for it and the type is
  // written out here.
  const auto declined =
      dll_.Export<HRESULT WINAPI(void*, const void*, DWORD, PWSTR, PDWORD, PWSTR, PDWORD)>(
          "OutOfProcessExceptionEventSignatureCallback");
  // The capture takes the stream of the whole process, so it starts before the threads and is read
  // after the last join. One line from any of them would fail the test.
  testing::internal::CaptureStderr();
  auto calls = [&] {
    for (int round = 0; round < 50; ++round) {
      // Seven letters and the terminator fill the eight bytes, so a single byte written by the
      // call with size 0 would show. The later call with size 8 must then leave an empty string.
      char buffer[8] = "xxxxxxx";
      api_.get_ipc_pipe_name(buffer, 0);
      EXPECT_STREQ(buffer, "xxxxxxx") << "a size of 0 leaves the buffer alone";
      api_.get_ipc_pipe_name(nullptr, 8);
      api_.get_ipc_pipe_name(buffer, sizeof(buffer));
      EXPECT_STREQ(buffer, "");
      char pipename[261] = "x";
      api_.get_ipc_pipename(pipename);
      EXPECT_STREQ(pipename, "");
      // The buffer is empty by now, so it gets a letter again. Otherwise the next check would pass
      // even if get_client_id wrote nothing.
      std::strcpy(buffer, "x");
      api_.get_client_id(buffer, 2);
      EXPECT_STREQ(buffer, "");
      api_.get_client_id(nullptr, 37);
      api_.update_annotation(nullptr, nullptr);
      api_.update_annotation("key", "value");
      api_.update_stack_traces(nullptr);
      api_.set_gpu_description(nullptr);
      EXPECT_FALSE(api_.register_wer_module(nullptr));
      EXPECT_FALSE(api_.add_memory_range(buffer, sizeof(buffer)));
      EXPECT_FALSE(api_.remove_memory_range(nullptr, 0));
      // The sevens are marks: a failing dump_status must leave the caller's counters as they were,
      // not set them to 0.
      int32_t counters[3] = {7, 7, 7};
      EXPECT_FALSE(api_.dump_status(&counters[0], &counters[1], &counters[2]));
      EXPECT_THAT(counters, ElementsAre(7, 7, 7));
      EXPECT_FALSE(api_.dump_status(nullptr, nullptr, nullptr));
      api_.send_simulated_crash_report();
      EXPECT_FALSE(api_.redirect_stderr(nullptr, nullptr));
      // The product name is a good one and only the file name is no UTF-8. The check after the
      // threads can so show that the product's folder is not created before the file name has been
      // converted.
      EXPECT_FALSE(api_.redirect_stderr(product_.c_str(), "\xFF"));
      EXPECT_EQ(declined(nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr), E_FAIL);

      // A pointer that is neither null nor usable shows that the call really writes. With one of
      // the two outputs missing it must still set the other to null, so that a caller who frees it
      // does no harm.
      char** keys = reinterpret_cast<char**>(1);
      char** values = nullptr;
      EXPECT_EQ(api_.get_annotations(&keys, nullptr), 0u);
      EXPECT_EQ(keys, nullptr);
      EXPECT_EQ(api_.get_annotations(&keys, &values), 0u);
      EXPECT_NE(keys, nullptr) << "two empty arrays, for the caller to free";
      EXPECT_NE(values, nullptr);
      CoTaskMemFree(keys);
      CoTaskMemFree(values);
    }
  };
  // Eight threads of 50 rounds each make 400 passes over the exports, with nothing to hold them in
  // step.
  std::vector<std::thread> threads(8);
  for (std::thread& thread : threads) thread = std::thread(calls);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(ProductFolder(product_))) << "made for a bad file name";
}

// Registered with the handler next to the DLL, the process's annotations, stack-trace text and
// memory ranges all reach a dump without crash, and the counts and client id are the database's.
TEST_F(FaultwardenTest, ADumpWithoutCrashCarriesWhatTheHostPublished) {
  // The quotes in the version have to survive the way to the handler. The dump's start-up data
  // below must show them as they are given here.
  ASSERT_TRUE(api_.register_crash_handler_with_version(product_.c_str(), "3.1 \"rc\""));
  api_.update_annotation("channel", "first");
  // A second value for a key replaces the first, so only the "beta" text may reach the dump. On
  // the next line a null value counts as an empty one and still makes the key appear.
  api_.update_annotation("channel", "beta \"quoted\" \xE2\x82\xAC");
  api_.update_annotation("empty", nullptr);
  api_.update_stack_traces("frame 0\nframe 1");
  api_.set_gpu_description("Renderer: no such adapter");
  // The arrays are static, so their addresses stay good for as long as the ranges are published.
  // The size less one leaves out the terminator, so that the bytes in the dump equal the 16
  // characters of "published memory".
  static char published[] = "published memory";
  static char withdrawn[] = "withdrawn memory";
  ASSERT_TRUE(api_.add_memory_range(published, sizeof(published) - 1));
  ASSERT_TRUE(api_.add_memory_range(withdrawn, sizeof(withdrawn) - 1));
  ASSERT_TRUE(api_.remove_memory_range(withdrawn, sizeof(withdrawn) - 1));
  // The first removal took the range out, so a second one finds nothing and says so.
  EXPECT_FALSE(api_.remove_memory_range(withdrawn, sizeof(withdrawn) - 1));

  testing::internal::CaptureStderr();
  api_.send_simulated_crash_report();
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("] send_simulated_crash_report: triggering crash dump\n"));

  // The test opens the database without waiting. This holds send_simulated_crash_report to
  // returning only when the dump is written and listed as pending.
  Database database(DatabaseFolder(product_));
  ASSERT_TRUE(database.exists());
  const std::vector<DumpSummary> dumps = database.PendingDumps();
  ASSERT_THAT(dumps, SizeIs(1));
  EXPECT_EQ(dumps[0].code, kDumpWithoutCrashCode);
  // The text of update_stack_traces arrives under the key exception_info, ahead of the others. The
  // version and product are not among these annotations, since they went to the handler at its
  // start and stand in the start-up data instead.
  EXPECT_EQ(dumps[0].annotations,
            "exception_info=frame 0\nframe 1\n"
            "channel=beta \"quoted\" \xE2\x82\xAC\nempty=\n"
            "gpu_framewell_desc=Renderer: no such adapter\n");
  EXPECT_THAT(StartupLines(dumps[0], "annotation="),
              ElementsAre("annotation=prod=Tesselwick", "annotation=ver=3.1 \"rc\""));
  EXPECT_THAT(StartupLines(dumps[0], "url="),
              ElementsAre(AllOf(StartsWith("url=https://"), EndsWith("/cr/report"))));
  // Only the published range is in the dump, at the address that it has in this process. The
  // withdrawn one must be gone altogether.
  EXPECT_THAT(dumps[0].memory,
              ElementsAre(Pair(reinterpret_cast<uintptr_t>(published), "published memory")));

  // The counters start at -1, so a 0 read afterwards is known to have been written by the call.
  int32_t pending = -1, uploaded = -1, not_uploaded = -1;
  ASSERT_TRUE(api_.dump_status(&pending, &uploaded, &not_uploaded));
  EXPECT_EQ(pending, 1);
  EXPECT_EQ(uploaded, 0);
  EXPECT_EQ(not_uploaded, 0);
  // A UUID as text has 36 characters, and the terminator makes 37.
  char id[37];
  api_.get_client_id(id, sizeof(id));
  EXPECT_EQ(id, database.ClientId());

  // The host's own view does hold ver and prod beside its annotations, but not the stack-trace
  // text, which only the dump carries.
  EXPECT_EQ(Annotations(api_), (std::map<std::string, std::string>{
                                   {"ver", "3.1 \"rc\""},
                                   {"prod", "Tesselwick"},
                                   {"channel", "beta \"quoted\" \xE2\x82\xAC"},
                                   {"empty", ""},
                                   {"gpu_framewell_desc", "Renderer: no such adapter"},
                               }));
}

// A text that does not fit is cut so that its terminator still fits: a buffer of n bytes receives
// the first n - 1 characters.
TEST_F(FaultwardenTest, ShortBuffersHoldTheStartOfTheText) {
  ASSERT_TRUE(api_.register_crash_handler_with_version(product_.c_str(), "1"));
  char whole[37];
  api_.get_client_id(whole, sizeof(whole));
  ASSERT_EQ(std::strlen(whole), 36u);

  testing::internal::CaptureStderr();
  // Ten bytes hold nine characters of the id and the terminator. The log line names both sizes,
  // the 37 needed and the 10 given.
  char cut[10];
  api_.get_client_id(cut, sizeof(cut));
  EXPECT_EQ(std::string(cut), std::string(whole, 9));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Truncating string: bufsize expected=37 got=10"));

  char pipe[261];
  api_.get_ipc_pipename(pipe);
  // The pipe's name holds the id of the process that registered. What follows the second
  // underscore is not known beforehand, so only the start is compared. Five bytes then hold the
  // first four characters of it.
  const std::string prefix = absl::StrCat("\\\\.\\pipe\\kerfmark_", GetCurrentProcessId(), "_");
  EXPECT_THAT(pipe, StartsWith(prefix));
  char short_pipe[5];
  api_.get_ipc_pipe_name(short_pipe, sizeof(short_pipe));
  EXPECT_EQ(std::string(short_pipe), prefix.substr(0, 4));
}

TEST_F(FaultwardenTest, RegistersTheErrorReportingModuleOfARegisteredProcess) {
  // The path is a good one, so the refusal can only come from the missing registration. The same
  // path succeeds below, once the process is registered.
  EXPECT_FALSE(api_.register_wer_module(BuiltFile("faultwarden.dll").string().c_str()));
  ASSERT_TRUE(api_.register_crash_handler_with_version(product_.c_str(), "1"));
  testing::internal::CaptureStderr();
  // The byte FF cannot occur in UTF-8, so the path cannot be converted and is refused before any
  // registration with Windows is logged.
  EXPECT_FALSE(api_.register_wer_module("\xFF.dll"));
  const std::string path = BuiltFile("faultwarden.dll").string();
  EXPECT_TRUE(api_.register_wer_module(path.c_str()));
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_THAT(logged, HasSubstr("] register_wer_module: Invalid dll path\n"));
  EXPECT_THAT(logged,
              HasSubstr(absl::StrCat(
                  "] register_wer_module: calling WER registration with path: ", path, ".\n")));
}

// Once the first registration has chosen the standard error stream, each call says what it did;
// that registration's own INFO line comes too early to be written.
TEST_F(FaultwardenTest, LogsWhatEachCallDidOnceRegistered) {
  testing::internal::CaptureStderr();
  ASSERT_TRUE(api_.register_crash_handler_with_version(product_.c_str(), "1"));
  const std::string first = testing::internal::GetCapturedStderr();
  EXPECT_THAT(first, Not(HasSubstr("Starting handler for")));
  EXPECT_THAT(first, HasSubstr("] InitCrashHandler Created instance\n"));
  EXPECT_THAT(first, HasSubstr(absl::StrCat("] Initializing crash reporting DB at \"",
                                            Utf8(DatabaseFolder(product_)), "\".\n")));

  testing::internal::CaptureStderr();
  // The handler runs already, so these calls succeed without starting or attaching anything, even
  // with a pipe and a handler path of no use. They still log the arguments that they were given.
  EXPECT_TRUE(api_.register_crash_handler_with_version("second", "2"));
  EXPECT_TRUE(api_.attach_existing_crash_handler_with_version("\\\\.\\pipe\\none", "third", "3"));
  // D800 is the first half of a surrogate pair. Without its second half it has no UTF-8 form. It
  // serves once as a key and once as a value, because each has a message of its own.
  const wchar_t kLoneSurrogate[] = {0xD800, 0};
  const wchar_t* keys[] = {kLoneSurrogate, L"key"};
  const wchar_t* values[] = {L"value", kLoneSurrogate};
  EXPECT_TRUE(api_.register_crash_handler(L"fourth", L"4", L"id", L"C:\\h.exe", keys, values,
                                          std::size(keys), nullptr, 0));
  api_.update_annotation("key", "value");
  // A null key is logged as an empty name but must not be stored, which the last check of this
  // test confirms.
  api_.update_annotation(nullptr, "of no key");
  api_.update_stack_traces("frame");
  char pipe[261];
  api_.get_ipc_pipe_name(pipe, sizeof(pipe));
  const std::string logged = testing::internal::GetCapturedStderr();
  // The lines are looked for one by one, so their order and any other output do not matter. The
  // length 5 is that of "frame", and the pipe's name is taken from the call just made.
  const std::string expected[] = {
      absl::StrCat("] register_crash_handler_version Starting handler for product=second ",
                   "version=2 product_id=Tesselwick\n"),
      absl::StrCat("] attach_existing_crash_handler_version Attaching handler for product=third ",
                   "version=3 product_id=Tesselwick\n"),
      "] Invalid key string.\n",
      "] Invalid value string.\n",
      absl::StrCat("] register_crash_handler Starting handler for product=fourth version=4 ",
                   "product_id=id handler_path=C:\\h.exe\n"),
      "] update_annotation: key = value\n",
      "] update_annotation:  = of no key\n",
      "] update_stack_traces: updated annotation:frame. --Length = 5\n",
      absl::StrCat("] get_ipc_pipename pipe name is:", pipe, "\n"),
  };
  for (const std::string& line : expected) EXPECT_THAT(logged, HasSubstr(line));
  EXPECT_THAT(logged, Not(HasSubstr("AttachExistingHandler"))) << "already registered";
  EXPECT_THAT(Annotations(api_), Not(Contains(Pair("", testing::_))));
}

// A handler at a path with blanks and non-ASCII characters receives the start-up annotations and
// attachments, also those with quotes; pairs that are no valid UTF-16, and null strings, are
// skipped.
TEST_F(FaultwardenTest, RegistersByPathWithStartupAnnotationsAndAttachments) {
  TempFolder folder;
  const std::filesystem::path handler =
      folder.path() / L"handler folder \u00FC" / L"crash handler \u00E9.exe";
  std::filesystem::create_directories(handler.parent_path());
  // The copy lies away from the DLL, so this test depends on the path that it passes and not on
  // the handler next to the DLL.
  std::filesystem::copy_file(BuiltFile("kerfmark_handler.exe"), handler);
  const std::filesystem::path attachment = folder.path() / L"log \u00FC.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // handler is told of it.
  std::ofstream(attachment) << "attached";

  const std::wstring product = std::filesystem::u8path(product_).wstring();
  const wchar_t kLoneSurrogate[] = {0xD800, 0};
  // Of these six pairs two annotations remain. "build" comes twice and the later "new" wins, "say"
  // is kept with its quotes, and the last three drop out for a bad key, a bad value and a null
  // key.
  const wchar_t* keys[] = {L"build", L"say", L"build", kLoneSurrogate, L"bad value", nullptr};
  const wchar_t* values[] = {L"old", L"\"hi\" \u00FC", L"new", L"x", kLoneSurrogate, L"x"};
  const std::wstring attachment_path = attachment.wstring();
  const wchar_t* attachments[] = {attachment_path.c_str(), nullptr};
  testing::internal::CaptureStderr();
  ASSERT_TRUE(api_.register_crash_handler(product.c_str(), L"2.5", nullptr,
                                          handler.wstring().c_str(), keys, values, std::size(keys),
                                          attachments, std::size(attachments)));
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_THAT(logged, Not(HasSubstr("Invalid key string."))) << "logged before logging starts";

  api_.send_simulated_crash_report();
  Database database(DatabaseFolder(product_));
  ASSERT_TRUE(database.exists());
  const std::vector<DumpSummary> dumps = database.PendingDumps();
  ASSERT_THAT(dumps, SizeIs(1));
  // The start-up annotations come sorted by key, with prod and ver from the call's own arguments
  // among those of the host. The product id was null, which gives an empty prod and not the
  // default one.
  EXPECT_THAT(StartupLines(dumps[0], "annotation="),
              ElementsAre("annotation=build=new", "annotation=prod=",
                          "annotation=say=\"hi\" \xC3\xBC", "annotation=ver=2.5"));
  EXPECT_THAT(StartupLines(dumps[0], "attachment="),
              ElementsAre(absl::StrCat("attachment=", Utf8(attachment))));
}

// A start that fails leaves the process unregistered, with no pipe to name, and the next
// registration starts the handler with the first one's product and version.
TEST_F(FaultwardenTest, AFailedStartIsTriedAgainWithTheFirstProductAndVersion) {
  const std::wstring product = std::filesystem::u8path(product_).wstring();
  testing::internal::CaptureStderr();
  // The arrays are null while their counts are 3 and 2, so the call has to take a null array as
  // empty whatever its count. The failure must come from the handler's path, as the log shows.
  EXPECT_FALSE(api_.register_crash_handler(product.c_str(), L"first", L"id", L"C:\\no\\handler.exe",
                                           nullptr, nullptr, 3, nullptr, 2));
  char pipe[261] = "x";
  api_.get_ipc_pipename(pipe);
  EXPECT_STREQ(pipe, "");
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_THAT(logged, HasSubstr("Can't find crash handler C:\\no\\handler.exe"));
  EXPECT_THAT(logged, HasSubstr("Failed to start crash handler process."));

  // This call names no handler path, so the handler next to the DLL is used and the start
  // succeeds. Its own product and version are passed over for those of the failed call, and the
  // folder of "other product" must not appear.
  ASSERT_TRUE(api_.register_crash_handler_with_version("other product", "second"));
  EXPECT_TRUE(api_.register_crash_handler_with_version("third product", "third"));
  EXPECT_FALSE(std::filesystem::exists(ProductFolder("other product")));
  api_.get_ipc_pipename(pipe);
  EXPECT_THAT(pipe, StartsWith("\\\\.\\pipe\\kerfmark_"));
  const std::map<std::string, std::string> annotations = Annotations(api_);
  EXPECT_EQ(annotations.at("ver"), "first");
  // The id comes from the first call as well, though the one that succeeded takes no id at all.
  EXPECT_EQ(annotations.at("prod"), "id");
  EXPECT_TRUE(Database(DatabaseFolder(product_)).exists());
}

// A second process attaches to the handler that this one started, and its crash is reported with
// what it published.
TEST_F(FaultwardenTest, ASecondProcessAttachesByPipeNameAndItsCrashIsReported) {
  ASSERT_TRUE(api_.register_crash_handler_with_version(product_.c_str(), "1"));
  char pipe[261];
  api_.get_ipc_pipename(pipe);

  // The child gets the pipe's name as an argument, attaches to this process's handler and then
  // crashes. Its output says whether it attached and would say "not crashed" if it had run on past
  // the crash.
  ChildProcess second(BuiltFile("faultwarden_host.exe"), {"attach", pipe, product_});
  EXPECT_EQ(second.Wait(), kIllegalInstructionCode) << second.Output();
  EXPECT_THAT(second.Output(), HasSubstr("attached=1"));
  EXPECT_THAT(second.Output(), Not(HasSubstr("not crashed")));

  Database database(DatabaseFolder(product_));
  ASSERT_TRUE(database.exists());
  const std::vector<DumpSummary> dumps = database.PendingDumps();
  ASSERT_THAT(dumps, SizeIs(1));
  EXPECT_EQ(dumps[0].code, kIllegalInstructionCode);
  // Only what the second process published is listed, nothing of this one. The handler keeps the
  // dump in the database of the process that started it, so it is read from there and counted by
  // api_.
  EXPECT_EQ(dumps[0].annotations, "exception_info=trace of the second\nprocess=second\n");
  EXPECT_THAT(dumps[0].memory, ElementsAre(Pair(testing::_, "memory of the attached process")));
  int32_t pending = 0;
  // A null pointer stands for a count that the caller does not want.
  ASSERT_TRUE(api_.dump_status(&pending, nullptr, nullptr));
  EXPECT_EQ(pending, 1);
}

// The stand-in handler serving a pipe of its own, with `behavior`, once it serves it.
std::unique_ptr<ChildProcess> StandInHandler(const std::filesystem::path& database,
                                             const std::string& pipe, const std::string& behavior) {
  // An event's name may not hold further backslashes, so only the last part of the pipe's name is
  // used: \\.\pipe\faultwarden_test_4312_1 gives faultwarden_test_4312_1_ready.
  const std::string ready_name = absl::StrCat(pipe.substr(pipe.rfind('\\') + 1), "_ready");
  // The event is made before the child starts, so the child finds it by name and its signal cannot
  // come too early. It is a manual-reset event that starts unsignalled and stays set once the
  // child sets it.
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, ready_name.c_str());
  auto handler = std::make_unique<ChildProcess>(
      BuiltFile("kerfmark_handler.exe"),
      std::vector<std::string>{"--database=" + Utf8(database), "--pipe-name=" + pipe,
                               "--ready=" + ready_name, "--behavior=" + behavior});
  // The wait is bounded, so a handler that never gets ready fails the test with its output instead
  // of hanging it.
  EXPECT_EQ(WaitForSingleObject(ready, 60'000), WAIT_OBJECT_0) << handler->Output();
  CloseHandle(ready);
  return handler;
}

// A handler whose reply names anything but events that it made for this process is not trusted,
// and nothing is installed for it; a later attach to a handler that answers well succeeds, and its
// dumps arrive.
TEST_F(FaultwardenTest, AttachesOnlyToAHandlerThatNamesEventsThatItMadeForThisProcess) {
  TempFolder database;
  int pipes = 0;
  const auto pipe_name = [&] {
    // The counter gives each handler a pipe of its own, so no attempt can reach the handler of an
    // earlier round.
    return absl::StrCat("\\\\.\\pipe\\faultwarden_test_", GetCurrentProcessId(), "_", ++pipes);
  };
  for (const char* behavior : {"garbage", "closed", "mistyped", "borrowed"}) {
    const std::string pipe = pipe_name();
    const std::unique_ptr<ChildProcess> handler = StandInHandler(database.path(), pipe, behavior);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(
        api_.attach_existing_crash_handler_with_version(pipe.c_str(), product_.c_str(), "1"))
        << behavior;
    // The request for a dump must end at once with "not connected". That shows that the refused
    // handler left no connection behind in the DLL.
    api_.send_simulated_crash_report();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_THAT(
        logged,
        HasSubstr("] AttachToHandlerPipe: the reply names no events made for this process: "))
        << behavior;
    EXPECT_THAT(logged, HasSubstr("] Failed attaching to existing crash handler.\n")) << behavior;
    EXPECT_THAT(logged, HasSubstr("] not connected\n")) << "no dump is asked of " << behavior;
  }

  const std::string pipe = pipe_name();
  const std::unique_ptr<ChildProcess> handler = StandInHandler(database.path(), pipe, "serve");
  // The same process has been refused four times by now, and none of this may keep it from
  // attaching. The database must then hold exactly one dump, so the four earlier requests made
  // none.
  ASSERT_TRUE(api_.attach_existing_crash_handler_with_version(pipe.c_str(), product_.c_str(), "1"));
  api_.send_simulated_crash_report();
  const std::vector<DumpSummary> dumps = Database(database.path()).PendingDumps();
  ASSERT_THAT(dumps, SizeIs(1));
  EXPECT_EQ(dumps[0].code, kDumpWithoutCrashCode);
}

// Once registered, the DLL stays loaded when the host frees it: the capture that it installed
// still reports a later crash or abort. An abort through the universal C runtime is reported too.
TEST_F(FaultwardenTest, ARegisteredDllStaysLoadedAndReportsALaterCrash) {
  // Each case runs in a child process, since it ends with the process's death. The expected code
  // is checked against both the exit status and the dump.
  const struct {
    const char* how;
    uint32_t code;
  } kCases[] = {
      {"trap-after-unload", kIllegalInstructionCode},
      {"abort-after-unload", kAbortCode},
      {"universal-runtime-abort", kAbortCode},
  };
  for (const auto& [how, code] : kCases) {
    // A product for each case gives each a database of its own, so exactly one dump is expected
    // every time. These folders lie beside that of product_, not in it, so the fixture does not
    // remove them and the loop has to.
    const std::string product = absl::StrCat(product_, " ", how);
    ChildProcess host(BuiltFile("faultwarden_host.exe"), {"crash", product, how});
    EXPECT_EQ(host.Wait(), code) << how << "\n" << host.Output();
    EXPECT_THAT(host.Output(), HasSubstr("registered=1")) << how;
    // Only the first two cases free the DLL before they crash, and they report whether it is still
    // loaded. The third has "abort" but no "unload" in its name and is not asked.
    if (absl::StrContains(how, "unload")) {
      EXPECT_THAT(host.Output(), HasSubstr("loaded=1")) << how;
    }
    Database database(DatabaseFolder(product));
    ASSERT_TRUE(database.exists()) << how;
    const std::vector<DumpSummary> dumps = database.PendingDumps();
    ASSERT_THAT(dumps, SizeIs(1)) << how;
    EXPECT_EQ(dumps[0].code, code) << how;
    std::error_code ignored;
    std::filesystem::remove_all(ProductFolder(product), ignored);
  }
}

// A host may load and free the DLL any number of times before it registers: the first load takes
// what the DLL keeps until the process ends, and every later one finds it and takes nothing more.
// A registration after all those loads reports dumps as any other.
TEST(FaultwardenUnloadTest, ADllLoadedAndFreedManyTimesTakesNothingMoreAndStillReports) {
  // This test does without the fixture, which would hold the DLL loaded throughout: the loads here
  // would then only raise a count and never start afresh.
  constexpr int kCycles = 300;
  const std::wstring path = BuiltFile("faultwarden.dll").wstring();
  const auto [before, after] = ResourcesAroundReloads(path, kCycles);
  EXPECT_EQ(after, before) << "after " << kCycles << " loads";
  // Although every load was freed, the module is still there. What it keeps until the process ends
  // needs it to stay.
  EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr);

  const LoadedDll dll(path);
  const Faultwarden api(dll);
  const std::string product = UniqueProduct();
  ASSERT_TRUE(api.register_crash_handler_with_version(product.c_str(), "1"));
  api.send_simulated_crash_report();
  const std::vector<DumpSummary> dumps = Database(DatabaseFolder(product)).PendingDumps();
  ASSERT_THAT(dumps, SizeIs(1));
  EXPECT_EQ(dumps[0].code, kDumpWithoutCrashCode);
  std::error_code ignored;
  std::filesystem::remove_all(ProductFolder(product), ignored);
}

// An attachment opens no database, so there is none to count either.
TEST_F(FaultwardenTest, AnAttachmentToNoPipeFails) {
  testing::internal::CaptureStderr();
  // With nobody serving the pipe, the attachment fails and the process stays unregistered. The
  // following calls must therefore answer as before any registration, but they now log why.
  EXPECT_FALSE(api_.attach_existing_crash_handler_with_version("\\\\.\\pipe\\nobody_serves_this",
                                                               product_.c_str(), "1"));
  EXPECT_FALSE(api_.attach_existing_crash_handler_with_version(nullptr, nullptr, nullptr));
  char pipe[261] = "x";
  api_.get_ipc_pipename(pipe);
  EXPECT_STREQ(pipe, "") << "the failed attachment's pipe is not the handler's";
  EXPECT_FALSE(api_.register_wer_module("C:\\faultwarden.dll")) << "no handler to register with";
  int32_t pending = 7;
  // The failing call leaves the 7 as it was. The log gives the reason: an attachment, unlike a
  // registration, has no database to count in.
  EXPECT_FALSE(api_.dump_status(&pending, nullptr, nullptr));
  EXPECT_EQ(pending, 7);
  const std::string logged = testing::internal::GetCapturedStderr();
  const std::string expected[] = {
      "] AttachExistingHandler is called. Pipe name: \\\\.\\pipe\\nobody_serves_this\n",
      "] Failed attaching to existing crash handler.\n",
      "] dump_status: failed FAILED_PRECONDITION: Kerfmark database is missing\n",
  };
  for (const std::string& line : expected) EXPECT_THAT(logged, HasSubstr(line));
}

// A redirection that fails keeps the stream, so that its own ERROR line still arrives; one that
// succeeds appends every later line to the file.
TEST_F(FaultwardenTest, RedirectsTheStandardErrorStreamOnlyWhenTheFileOpens) {
  ASSERT_TRUE(api_.register_crash_handler_with_version(product_.c_str(), "1"));
  testing::internal::CaptureStderr();
  // The folders in this file name do not exist and are not made for it, so opening the file fails.
  // The get_client_id line after it shows that the old stream still works.
  EXPECT_FALSE(api_.redirect_stderr(product_.c_str(), "no\\such\\folder\\log.txt"));
  char id[37];
  api_.get_client_id(id, sizeof(id));
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_THAT(logged, HasSubstr(absl::StrCat("] redirect_stderr: can't redirect to ",
                                             Utf8(ProductFolder(product_)),
                                             "\\no\\such\\folder\\log.txt\n")));
  EXPECT_THAT(logged, HasSubstr("get_client_id guid is: "));

  const std::filesystem::path log =
      ProductFolder(product_) / std::filesystem::u8path("log \xC3\xBC.txt");
  // The registration has made the product's folder, which an ofstream would not create. Binary
  // mode keeps the newline a single byte, and the temporary closes the file before the DLL opens
  // it. The text must still be at the start afterwards, which shows that the redirection appends.
  std::ofstream(log, std::ios::binary) << "earlier\n";
  ASSERT_TRUE(api_.redirect_stderr(product_.c_str(), "log \xC3\xBC.txt"));
  // No capture runs here, since it would redirect the same stream itself. The log file alone has
  // to show the line.
  api_.get_client_id(id, sizeof(id));
  // What is still buffered has to reach the file before it is read.
  std::fflush(stderr);
  const std::string file = ReadFile(log);
  EXPECT_THAT(file, StartsWith("earlier\n"));
  EXPECT_THAT(file, HasSubstr(absl::StrCat("get_client_id guid is: ", id)));
}

// A product without a name keeps its crash data under "Unknown"; its log file goes into the
// vendor's folder itself, and under "Unknown" only when the name is no UTF-8.
TEST_F(FaultwardenTest, AProductWithoutANameIsUnknown) {
  ASSERT_TRUE(api_.register_crash_handler_with_version("", "1"));
  // Every product without a name shares this folder, so the database may hold reports of earlier
  // runs. The test compares the client id, which does not depend on them, and leaves the folder in
  // place.
  Database database(DatabaseFolder("Unknown"));
  ASSERT_TRUE(database.exists());
  char id[37];
  api_.get_client_id(id, sizeof(id));
  EXPECT_EQ(id, database.ClientId());

  const std::string name = absl::StrCat(product_, ".log");
  // The two places in the order of the calls below: the empty name gives Velmor\<name>, and the
  // name that is no UTF-8 gives Velmor\Unknown\<name>. The file name is made from product_, so it
  // is new in both shared folders.
  const std::filesystem::path logs[] = {LocalAppData() / "Velmor" / std::filesystem::u8path(name),
                                        ProductFolder("Unknown") / std::filesystem::u8path(name)};
  EXPECT_TRUE(api_.redirect_stderr("", name.c_str()));
  EXPECT_TRUE(api_.redirect_stderr("\xFF", name.c_str()));
  // Each redirection lets go of the file before it. After this third one the stream is in
  // product_'s own folder, and the two files in question can be removed.
  EXPECT_TRUE(api_.redirect_stderr(product_.c_str(), name.c_str())) << "to let go of the others";
  for (const std::filesystem::path& log : logs) {
    EXPECT_TRUE(std::filesystem::exists(log)) << log;
    std::error_code ignored;
    std::filesystem::remove(log, ignored);
  }
}

// Without a display the adapters cannot be listed: the description is still kept.
TEST_F(FaultwardenTest, TheGraphicsDescriptionIsKeptWithoutAdapters) {
  ASSERT_TRUE(api_.register_crash_handler_with_version(product_.c_str(), "1"));
  testing::internal::CaptureStderr();
  api_.set_gpu_description("Renderer: ACME Graphics 770");
  // This line is logged only where the DXGI factory cannot be created, so the test expects a
  // machine without a display.
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Failed to create DXGI factory."));
  const std::map<std::string, std::string> annotations = Annotations(api_);
  EXPECT_EQ(annotations.at("gpu_framewell_desc"), "Renderer: ACME Graphics 770");
  // The text from the host and the one found from the adapters have separate keys. Without an
  // adapter the second must be absent, not empty.
  EXPECT_THAT(annotations, Not(Contains(Pair("gpu_desc", testing::_))));
}

// The breakpoint trigger raises a breakpoint, and returns when a handler goes on past it.
TEST_F(FaultwardenTest, TheBreakpointTriggerReturnsWhenTheBreakpointIsPassed) {
  // The count is static because the handler below is passed as a plain function pointer, so the
  // lambda cannot capture anything.
  static int breakpoints = 0;
  // The first argument puts this handler ahead of the others in the process. Exceptions other than
  // a breakpoint are passed on, so they are dealt with as usual.
  void* const handler = AddVectoredExceptionHandler(1, [](EXCEPTION_POINTERS* pointers) -> LONG {
    if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT) {
      return EXCEPTION_CONTINUE_SEARCH;
    }
    ++breakpoints;
    // The context still points at the breakpoint instruction. Without the step the process would
    // run it again and come back here without end.
    pointers->ContextRecord->Rip += 1;  // Past the one-byte instruction.
    return EXCEPTION_CONTINUE_EXECUTION;
  });
  dll_.Export<decltype(trigger_debugbreak)>("trigger_debugbreak")();
  // The handler goes before the check, so that later breakpoints in the process are no longer
  // swallowed. A count of exactly 1 shows that the trigger raised one breakpoint and then
  // returned.
  RemoveVectoredExceptionHandler(handler);
  EXPECT_EQ(breakpoints, 1);
}

// Windows Error Reporting's callback leaves a crash of a process that never registered to Windows.
TEST_F(FaultwardenTest, TheErrorReportingCallbackClaimsNoCrashOfAnUnregisteredProcess) {
  const auto callback =
      dll_.Export<HRESULT WINAPI(void*, const void*, BOOL*, PWSTR, PDWORD, PDWORD)>(
          "OutOfProcessExceptionEventCallback");
  // The block stands for the memory that a process gives to Windows when it registers its module,
  // here with nothing filled in. The crash described below is an access violation in this very
  // process.
  static const uint8_t kNoRegistration[2048] = {};
  kerfmark::WerRuntimeExceptionInformation information = {};
  information.dwSize = sizeof(information);
  information.hProcess = GetCurrentProcess();
  information.exceptionRecord.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  information.bIsFatal = TRUE;
  // Each output starts with a value that the callback could visibly change. Only `claimed` may
  // change, from TRUE to FALSE. The event's name, its size and the count of signatures are for a
  // callback that claims the crash.
  BOOL claimed = TRUE;
  wchar_t event_name[8] = L"same";
  DWORD size = 8;
  DWORD signatures = 3;
  EXPECT_EQ(callback(const_cast<uint8_t*>(kNoRegistration), &information, &claimed, event_name,
                     &size, &signatures),
            S_OK);
  EXPECT_EQ(claimed, FALSE);
  EXPECT_STREQ(event_name, L"same");
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(signatures, 3u);
}

// A DLL whose path is longer than 260 characters looks for the handler by its whole path, never by
// a cut one, which would name another folder: there a stand-in lies in wait. Windows cannot start
// a program at a path that long, so the start fails.
TEST(FaultwardenPathTest, NeverStartsAHandlerFromACutPath) {
  TempFolder folder;
  // Each round adds 41 characters, a separator and 40 letters. From a folder of 60 characters it
  // takes six rounds to pass 300: 101, 142, 183, 224, 265, 306. Every single name stays short
  // enough for the file system; only the whole path is long.
  std::filesystem::path deep = folder.path();
  while (deep.wstring().size() <= 300) deep /= std::wstring(40, L'd');
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(BuiltFile("faultwarden.dll"), deep / "faultwarden.dll");
  std::filesystem::copy_file(BuiltFile("kerfmark_handler.exe"), deep / "kerfmark_handler.exe");
  // These are the 259 characters that a buffer of MAX_PATH leaves beside the terminator. With the
  // folder of 60 characters the cut falls inside the fifth "d" folder, so the last backslash
  // leaves the path of 224 characters. That folder exists as a parent of `deep`, and the decoy
  // goes there.
  const std::wstring cut = (deep / "faultwarden.dll").wstring().substr(0, MAX_PATH - 1);
  const std::filesystem::path decoy =
      std::filesystem::path(cut.substr(0, cut.rfind(L'\\'))) / "kerfmark_handler.exe";
  std::filesystem::copy_file(BuiltFile("kerfmark_handler.exe"), decoy);

  // The folder is declared before the DLL and so is destroyed after it, when the DLL has been let
  // go.
  const LoadedDll dll(deep / "faultwarden.dll");
  const std::string product = UniqueProduct();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(dll.Export<decltype(register_crash_handler_with_version)>(
      "register_crash_handler_with_version")(product.c_str(), "1"));
  const std::string logged = testing::internal::GetCapturedStderr();
  // Two failures have to be told apart. The handler was found at its full path, so the message
  // about a missing one must not appear, and the failure comes only from the attempt to start it.
  // A success would mean that the decoy was run.
  EXPECT_THAT(logged, Not(HasSubstr("Can't find crash handler"))) << "the whole path was used";
  EXPECT_THAT(logged, HasSubstr("Failed to start crash handler process."));
}

// Annotations and ranges from several threads at once all arrive.
TEST_F(FaultwardenTest, ThreadsAnnotateAtOnce) {
  ASSERT_TRUE(api_.register_crash_handler_with_version(product_.c_str(), "1"));
  // Each thread has a block of its own, so its add and remove concern no other thread's range and
  // must succeed in every round.
  static char blocks[8][16];
  std::vector<std::thread> threads(8);
  for (int t = 0; t < 8; ++t) {
    threads[t] = std::thread([&, t] {
      for (int round = 0; round < 100; ++round) {
        api_.update_annotation(absl::StrCat("thread", t).c_str(), absl::StrCat(round).c_str());
        EXPECT_TRUE(api_.add_memory_range(blocks[t], sizeof(blocks[t])));
        EXPECT_TRUE(api_.remove_memory_range(blocks[t], sizeof(blocks[t])));
        // The result is thrown away. The call is there to read the list while other threads change
        // it, and to free what it gets.
        Annotations(api_);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Each thread writes 0 to 99 in turn under its own key, so 99 is the value that remains. The
  // keys are first added in whatever order the threads run, so the comparison ignores order but
  // allows no entry beyond these ten.
  std::vector<std::pair<std::string, std::string>> expected = {{"ver", "1"},
                                                               {"prod", "Tesselwick"}};
  for (int t = 0; t < 8; ++t) expected.emplace_back(absl::StrCat("thread", t), "99");
  EXPECT_THAT(Annotations(api_), UnorderedElementsAreArray(expected));
}

}  // namespace
