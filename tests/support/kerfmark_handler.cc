// A stand-in for the crash handler executable, for tests and the demo only. It takes the handler's
// command line, serves pings and registrations on the pipe, and for each client it serves reads the
// exception and the information record out of the client, writes a minidump and commits it to the
// crash report database. After a crash it ends the client with the exception code; it exits when
// its clients are gone. It uploads nothing.
//
// Beyond the real handler's switches it takes:
//   --pipe-name=NAME   serves a pipe of its own, for clients that attach, instead of the one that
//                      the initial client data hands it;
//   --ready=EVENT      signals the named event once it serves its own pipe;
//   --behavior=B       "serve" (the default); "exit": exits before serving; "silent": reads
//                      requests and never answers; "short": answers 4 bytes; "stale": signals the
//                      dump-completed event of its first client once, before any request, and
//                      then never answers a dump request; "garbage": answers 12 bytes of 'A';
//                      "closed": answers a registration with events that it has closed again in
//                      the client; "mistyped": answers it with handles of the client's own
//                      process in place of events; "borrowed": answers it with three events that
//                      the client held already, two of their values with low bits set.
//
// It writes "serving <process id>" to its standard output when it has its first client.
//
// The annotations that it reads are stored in the dump as a user stream of type
// kAnnotationStreamType: one "name=value" line each, the annotation list first, then the simple
// annotation table. The start-up data of its command line ("--annotation=", "--attachment=" and
// "--url=") go into a user stream of type kStartupStreamType, one line each without the dashes, and
// the client's extra memory ranges into one of type kMemoryRangesStreamType.

#include <windows.h>

#include <dbghelp.h>
#include <psapi.h>
#include <shellapi.h>
#include <winternl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kerfmark/client/annotation.h"
#include "kerfmark/client/crash_report_database.h"
#include "kerfmark/client/kerfmark_info.h"
#include "kerfmark/client/registration_protocol.h"
#include "mini_ostrivel/base/file_path.h"
#include "support/minidump.h"

namespace {

using ::kerfmark::ClientToServerMessage;
using ::kerfmark::ExceptionPointersRecord;
using ::kerfmark::KerfmarkInfo;
using ::kerfmark::ServerToClientMessage;

enum class Behavior {
  kServe,
  kExit,
  kSilent,
  kShort,
  kStale,
  kGarbage,
  kClosed,
  kMistyped,
  kBorrowed,
};

struct Options {
  std::wstring database;
  std::wstring pipe_name;
  std::wstring initial_client_data;
  std::wstring ready;
  Behavior behavior = Behavior::kServe;
  std::string startup;  // "annotation=k=v\n" and the like, in UTF-8.
};

struct Client {
  DWORD process_id = 0;
  HANDLE process = nullptr;
  HANDLE request_crash_dump = nullptr;
  HANDLE request_non_crash_dump = nullptr;
  HANDLE non_crash_dump_completed = nullptr;
  uint64_t crash_record = 0;
  uint64_t non_crash_record = 0;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "kerfmark_handler: %s failed, error %lu\n", what, GetLastError());
  std::fflush(stderr);
  ExitProcess(3);
}

Options ParseOptions() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  Options options;
  for (int i = 1; i < count; ++i) {
    const std::wstring_view argument = arguments[i];
    const auto value_of = [&](std::wstring_view name, std::wstring* value) {
      if (argument.substr(0, name.size()) != name) return false;
      *value = argument.substr(name.size());
      return true;
    };
    for (const std::wstring_view name : {L"--annotation=", L"--attachment=", L"--url="}) {
      if (argument.substr(0, name.size()) != name) continue;
      const std::wstring_view line = argument.substr(2);
      std::string utf8(line.size() * 3, '\0');
      utf8.resize(WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                      utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                      nullptr));
      options.startup += utf8 + "\n";
    }
    std::wstring behavior;
    if (value_of(L"--database=", &options.database) ||
        value_of(L"--pipe-name=", &options.pipe_name) ||
        value_of(L"--initial-client-data=", &options.initial_client_data) ||
        value_of(L"--ready=", &options.ready)) {
      continue;
    }
    if (value_of(L"--behavior=", &behavior)) {
      if (behavior == L"exit") options.behavior = Behavior::kExit;
      if (behavior == L"silent") options.behavior = Behavior::kSilent;
      if (behavior == L"short") options.behavior = Behavior::kShort;
      if (behavior == L"stale") options.behavior = Behavior::kStale;
      if (behavior == L"garbage") options.behavior = Behavior::kGarbage;
      if (behavior == L"closed") options.behavior = Behavior::kClosed;
      if (behavior == L"mistyped") options.behavior = Behavior::kMistyped;
      if (behavior == L"borrowed") options.behavior = Behavior::kBorrowed;
    }
  }
  LocalFree(arguments);
  return options;
}

HANDLE HandleFromValue(uint64_t value) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(static_cast<int32_t>(value)));
}

// The client that started us, and the pipe instance that it created for us.
Client ClientFromInitialData(const std::wstring& text, HANDLE* pipe) {
  unsigned long long values[8];
  if (swscanf(text.c_str(), L"0x%llx,0x%llx,0x%llx,0x%llx,0x%llx,0x%llx,0x%llx,0x%llx", &values[0],
              &values[1], &values[2], &values[3], &values[4], &values[5], &values[6],
              &values[7]) != 8) {
    Fail("reading the initial client data");
  }
  Client client;
  client.request_crash_dump = HandleFromValue(values[0]);
  client.request_non_crash_dump = HandleFromValue(values[1]);
  client.non_crash_dump_completed = HandleFromValue(values[2]);
  *pipe = HandleFromValue(values[3]);
  client.process = HandleFromValue(values[4]);
  client.process_id = GetProcessId(client.process);
  client.crash_record = values[5];
  client.non_crash_record = values[6];
  return client;
}

// The first three events that `process` holds with the access that a crash needs, as handle
// values of that process.
std::vector<uint32_t> EventsHeldBy(HANDLE process) {
  using QueryObject = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, void*, ULONG, ULONG*);
  static const auto query_object = reinterpret_cast<QueryObject>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  constexpr ACCESS_MASK kNeeded = SYNCHRONIZE | EVENT_MODIFY_STATE;
  std::vector<uint32_t> events;
  for (uint32_t value = 4; value < 0x10000 && events.size() < 3; value += 4) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(process, HandleFromValue(value), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      continue;
    }
    PUBLIC_OBJECT_BASIC_INFORMATION basic = {};
    alignas(PUBLIC_OBJECT_TYPE_INFORMATION) unsigned char type[512];
    const UNICODE_STRING& name = reinterpret_cast<PUBLIC_OBJECT_TYPE_INFORMATION*>(type)->TypeName;
    if (NT_SUCCESS(query_object(copy, ObjectBasicInformation, &basic, sizeof(basic), nullptr)) &&
        (basic.GrantedAccess & kNeeded) == kNeeded &&
        NT_SUCCESS(query_object(copy, ObjectTypeInformation, type, sizeof(type), nullptr)) &&
        std::wstring_view(name.Buffer, name.Length / sizeof(wchar_t)) == L"Event") {
      events.push_back(value);
    }
    CloseHandle(copy);
  }
  return events;
}

template <typename T>
bool ReadFrom(HANDLE process, uint64_t address, T* value, size_t size = sizeof(T)) {
  SIZE_T read = 0;
  return ReadProcessMemory(process, reinterpret_cast<const void*>(address), value, size, &read) &&
         read == size;
}

std::string ReadText(HANDLE process, uint64_t address, size_t most) {
  std::string text(most, '\0');
  SIZE_T read = 0;
  ReadProcessMemory(process, reinterpret_cast<const void*>(address), text.data(), most, &read);
  text.resize(std::min<size_t>(read, std::strlen(text.c_str())));
  return text;
}

// The information record, found as the handler finds it: by its section in the client's images.
bool FindInformationRecord(HANDLE process, KerfmarkInfo* info) {
  HMODULE modules[512];
  DWORD needed = 0;
  if (!EnumProcessModules(process, modules, sizeof(modules), &needed)) return false;
  for (size_t i = 0; i < needed / sizeof(HMODULE) && i < std::size(modules); ++i) {
    const auto base = reinterpret_cast<uint64_t>(modules[i]);
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS64 nt;
    if (!ReadFrom(process, base, &dos) || !ReadFrom(process, base + dos.e_lfanew, &nt)) continue;
    const uint64_t sections = base + dos.e_lfanew + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                              nt.FileHeader.SizeOfOptionalHeader;
    for (WORD s = 0; s < nt.FileHeader.NumberOfSections; ++s) {
      IMAGE_SECTION_HEADER section;
      if (!ReadFrom(process, sections + s * sizeof(section), &section)) break;
      if (std::memcmp(section.Name, "KRFMinfo", 8) != 0) continue;
      return ReadFrom(process, base + section.VirtualAddress, info) &&
             info->signature == KerfmarkInfo::kSignature && info->size == sizeof(KerfmarkInfo);
    }
  }
  return false;
}

// "name=value" lines of every annotation that the client publishes.
std::string ReadAnnotations(HANDLE process) {
  KerfmarkInfo info;
  if (!FindInformationRecord(process, &info)) return "";
  std::string lines;
  if (info.annotation_list != 0) {
    const uint64_t tail = info.annotation_list + offsetof(kerfmark::AnnotationChain, tail_sentinel);
    uint64_t next = 0;
    ReadFrom(process, info.annotation_list + offsetof(kerfmark::AnnotationChain, head_sentinel),
             &next);
    // Bounded, in case the client's memory is not what it should be.
    for (int i = 0; next != 0 && next != tail && i < 1000; ++i) {
      struct {
        uint64_t link, name, value;
        uint32_t size;
        uint16_t type, unused;
      } annotation;
      static_assert(sizeof(annotation) == sizeof(kerfmark::Annotation));
      if (!ReadFrom(process, next, &annotation)) break;
      std::string value(std::min<uint32_t>(annotation.size, kerfmark::kExceptionInfoCapacity),
                        '\0');
      ReadFrom(process, annotation.value, value.data(), value.size());
      lines += ReadText(process, annotation.name, 256) + "=" + value + "\n";
      next = annotation.link;
    }
  }
  if (info.simple_annotations != 0) {
    constexpr size_t kEntries = 64, kTextSize = 256;
    std::vector<char> table(kEntries * 2 * kTextSize);
    if (ReadFrom(process, info.simple_annotations, table.data(), table.size())) {
      for (size_t e = 0; e < kEntries; ++e) {
        const char* key = &table[e * 2 * kTextSize];
        const char* value = key + kTextSize;
        if (key[0] == '\0') continue;
        lines += std::string(key, strnlen(key, kTextSize)) + "=" +
                 std::string(value, strnlen(value, kTextSize)) + "\n";
      }
    }
  }
  return lines;
}

// Each extra memory range of the client as its base and size (64 bits each) and its bytes.
std::string ReadMemoryRanges(HANDLE process) {
  KerfmarkInfo info;
  if (!FindInformationRecord(process, &info) || info.memory_ranges == 0) return "";
  uint64_t ranges[64][2];
  if (!ReadFrom(process, info.memory_ranges, &ranges)) return "";
  std::string stream;
  for (const auto& [base, size] : ranges) {
    if (base == 0 && size == 0) continue;
    std::string bytes(std::min<uint64_t>(size, 1 << 20), '\0');
    if (!ReadFrom(process, base, bytes.data(), bytes.size())) continue;
    const uint64_t kept = bytes.size();
    stream.append(reinterpret_cast<const char*>(&base), sizeof(base));
    stream.append(reinterpret_cast<const char*>(&kept), sizeof(kept));
    stream += bytes;
  }
  return stream;
}

// Writes a dump with `write` into a new report of the database, and commits it.
template <typename Write>
void CommitDump(const std::wstring& database_path, Write write) {
  std::unique_ptr<kerfmark::CrashReportDatabase> database =
      kerfmark::CrashReportDatabase::Initialize(base::FilePath(database_path));
  if (database == nullptr) Fail("opening the database");
  std::unique_ptr<kerfmark::CrashReportDatabase::ReportWriter> report;
  if (database->OpenNewReport(&report) != kerfmark::CrashReportDatabase::kOk) {
    Fail("OpenNewReport");
  }
  // A handle of our own on the report's file, which its writer shares.
  HANDLE file = CreateFileW(report->file_path().value().c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("CreateFile");
  const bool written = write(file);
  CloseHandle(file);
  if (!written) Fail("MiniDumpWriteDump");
  kerfmark::UUID uuid;
  if (database->CommitNewReport(std::move(report), &uuid) != kerfmark::CrashReportDatabase::kOk) {
    Fail("CommitNewReport");
  }
}

// Writes a dump of `client` for the exception that `record_address` points to, and commits it.
// Answers the exception code, or 0 when the client's records could not be read.
DWORD WriteReport(const Options& options, const Client& client, uint64_t record_address) {
  ExceptionPointersRecord record;
  EXCEPTION_POINTERS pointers;
  EXCEPTION_RECORD exception;
  if (!ReadFrom(client.process, record_address, &record) ||
      !ReadFrom(client.process, record.exception_pointers, &pointers) ||
      !ReadFrom(client.process, reinterpret_cast<uint64_t>(pointers.ExceptionRecord), &exception)) {
    return 0;
  }

  std::string annotations = ReadAnnotations(client.process);
  std::string startup = options.startup;
  std::string memory = ReadMemoryRanges(client.process);
  MINIDUMP_USER_STREAM stream[] = {
      {test_support::kAnnotationStreamType, static_cast<ULONG>(annotations.size()),
       annotations.data()},
      {test_support::kStartupStreamType, static_cast<ULONG>(startup.size()), startup.data()},
      {test_support::kMemoryRangesStreamType, static_cast<ULONG>(memory.size()), memory.data()},
  };
  MINIDUMP_USER_STREAM_INFORMATION streams = {std::size(stream), stream};
  MINIDUMP_EXCEPTION_INFORMATION information = {
      record.thread_id, reinterpret_cast<EXCEPTION_POINTERS*>(record.exception_pointers), TRUE};
  CommitDump(options.database, [&](HANDLE file) {
    return MiniDumpWriteDump(client.process, client.process_id, file, MiniDumpNormal, &information,
                             &streams, nullptr) != FALSE;
  });
  return exception.ExceptionCode;
}

class Handler {
 public:
  explicit Handler(Options options) : options_(std::move(options)) {
    changed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }

  void Add(const Client& client) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      clients_.push_back(client);
      ever_served_ = true;
    }
    SetEvent(changed_);
  }

  // The events of a client that registers, as handles in its own process.
  bool Register(const ClientToServerMessage& message, ServerToClientMessage* reply) {
    Client client;
    client.process_id = message.registration.client_process_id;
    client.crash_record = message.registration.crash_exception_information;
    client.non_crash_record = message.registration.non_crash_exception_information;
    client.process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, client.process_id);
    if (client.process == nullptr) return false;
    HANDLE* ours[] = {&client.request_crash_dump, &client.request_non_crash_dump,
                      &client.non_crash_dump_completed};
    uint32_t* theirs[] = {&reply->request_crash_dump_event, &reply->request_non_crash_dump_event,
                          &reply->non_crash_dump_completed_event};
    for (int i = 0; i < 3; ++i) {
      *ours[i] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      HANDLE remote = nullptr;
      if (*ours[i] == nullptr || !DuplicateHandle(GetCurrentProcess(), *ours[i], client.process,
                                                  &remote, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return false;
      }
      *theirs[i] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(remote));
    }
    if (options_.behavior == Behavior::kClosed || options_.behavior == Behavior::kMistyped ||
        options_.behavior == Behavior::kBorrowed) {
      return AnswerWithoutEvents(client, reply);
    }
    Add(client);
    return true;
  }

  // Takes back the client's copies of its events, and names in their place a handle of the
  // client's own process for "mistyped", or events that the client held already for "borrowed".
  bool AnswerWithoutEvents(const Client& client, ServerToClientMessage* reply) {
    uint32_t* theirs[] = {&reply->request_crash_dump_event, &reply->request_non_crash_dump_event,
                          &reply->non_crash_dump_completed_event};
    for (uint32_t* value : theirs) {
      HANDLE taken_back = nullptr;
      if (!DuplicateHandle(client.process, HandleFromValue(*value), GetCurrentProcess(),
                           &taken_back, 0, FALSE, DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS)) {
        return false;
      }
      CloseHandle(taken_back);
      if (options_.behavior != Behavior::kMistyped) continue;
      HANDLE remote = nullptr;
      if (!DuplicateHandle(GetCurrentProcess(), client.process, client.process, &remote, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        return false;
      }
      *value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(remote));
    }
    if (options_.behavior != Behavior::kBorrowed) return true;
    const std::vector<uint32_t> held = EventsHeldBy(client.process);
    if (held.size() < std::size(theirs)) return false;
    // The later two with low bits set, which the system ignores.
    for (uint32_t i = 0; i < std::size(theirs); ++i) *theirs[i] = held[i] | i;
    return true;
  }

  void ServePipe(HANDLE pipe) {
    for (;;) {
      if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
      ClientToServerMessage message = {};
      DWORD read = 0;
      if (ReadFile(pipe, &message, sizeof(message), &read, nullptr) && read == sizeof(message)) {
        Answer(pipe, message);
      }
      FlushFileBuffers(pipe);
      DisconnectNamedPipe(pipe);
    }
  }

  // Serves dump requests until every client is gone.
  void Run() {
    for (;;) {
      std::vector<HANDLE> waits = {changed_};
      std::vector<Client> clients;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ever_served_ && clients_.empty()) return;
        clients = clients_;
      }
      for (const Client& client : clients) {
        waits.insert(waits.end(),
                     {client.process, client.request_crash_dump, client.request_non_crash_dump});
      }
      const DWORD signalled =
          WaitForMultipleObjects(waits.size(), waits.data(), FALSE, INFINITE) - WAIT_OBJECT_0;
      if (signalled == 0) continue;
      if (signalled >= waits.size()) Fail("WaitForMultipleObjects");
      const Client& client = clients[(signalled - 1) / 3];
      switch ((signalled - 1) % 3) {
        case 0:
          Remove(client.process_id);
          break;
        case 1:
          if (const DWORD code = WriteReport(options_, client, client.crash_record)) {
            TerminateProcess(client.process, code);
          }
          break;
        default:
          if (options_.behavior == Behavior::kStale) break;
          WriteReport(options_, client, client.non_crash_record);
          SetEvent(client.non_crash_dump_completed);
          break;
      }
    }
  }

 private:
  void Answer(HANDLE pipe, const ClientToServerMessage& message) {
    ServerToClientMessage reply = {};
    DWORD written = 0;
    switch (options_.behavior) {
      case Behavior::kSilent:
        Sleep(INFINITE);
        return;
      case Behavior::kShort:
        WriteFile(pipe, &reply, 4, &written, nullptr);
        return;
      case Behavior::kGarbage:
        std::memset(&reply, 'A', sizeof(reply));
        WriteFile(pipe, &reply, sizeof(reply), &written, nullptr);
        return;
      default:
        break;
    }
    if (message.type == ClientToServerMessage::kRegister && !Register(message, &reply)) return;
    WriteFile(pipe, &reply, sizeof(reply), &written, nullptr);
  }

  void Remove(DWORD process_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(clients_, [&](const Client& c) { return c.process_id == process_id; });
  }

  const Options options_;
  HANDLE changed_;
  std::mutex mutex_;
  std::vector<Client> clients_;
  bool ever_served_ = false;
};

}  // namespace

int main() {
  const Options options = ParseOptions();
  if (options.behavior == Behavior::kExit) return 0;

  Handler handler(options);
  HANDLE pipe = INVALID_HANDLE_VALUE;
  if (!options.initial_client_data.empty()) {
    const Client client = ClientFromInitialData(options.initial_client_data, &pipe);
    if (options.behavior == Behavior::kStale) SetEvent(client.non_crash_dump_completed);
    handler.Add(client);
    std::printf("serving %lu\n", client.process_id);
    std::fflush(stdout);
  } else {
    pipe = CreateNamedPipeW(options.pipe_name.c_str(), PIPE_ACCESS_DUPLEX,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 512, 512, 0,
                            nullptr);
    if (pipe == INVALID_HANDLE_VALUE) Fail("CreateNamedPipe");
    if (!options.ready.empty()) {
      HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, options.ready.c_str());
      if (ready == nullptr || !SetEvent(ready)) Fail("signalling that it is ready");
    }
  }
  HANDLE server = CreateThread(
      nullptr, 0,
      [](void* context) -> DWORD {
        std::unique_ptr<std::pair<Handler*, HANDLE>> arguments(
            static_cast<std::pair<Handler*, HANDLE>*>(context));
        arguments->first->ServePipe(arguments->second);
        return 0;
      },
      new std::pair<Handler*, HANDLE>(&handler, pipe), 0, nullptr);
  if (server == nullptr) Fail("CreateThread");
  handler.Run();
  return 0;
}
