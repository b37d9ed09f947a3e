#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kerfmark/util/win/scoped_handle.h"
#include "mini_ostrivel/base/file_path.h"

namespace kerfmark {

// Everything the start of a handler process needs, made by the start and handed to it.
struct BackgroundHandlerStartThreadData {
  base::FilePath handler;
  base::FilePath database;
  base::FilePath metrics_dir;
  std::string url;
  std::map<std::string, std::string> annotations;
  std::vector<std::string> arguments;
  std::vector<base::FilePath> attachments;
  std::wstring pipe_name;
  // The server end that the handler inherits. Closed here once the handler has it, so that the
  // handler holds the only handle and the pipe goes when the handler does.
  ScopedFileHANDLE first_pipe_instance;
};

// What a handler needs to serve this process without a registration, as its command line carries
// it: the events, the first pipe instance and this process as inheritable handles, and the
// addresses of the records that it reads here.
struct InitialClientData {
  HANDLE request_crash_dump = nullptr;
  HANDLE request_non_crash_dump = nullptr;
  HANDLE non_crash_dump_completed = nullptr;
  HANDLE first_pipe_instance = nullptr;
  HANDLE client_process = nullptr;
  uint64_t crash_exception_information = 0;
  uint64_t non_crash_exception_information = 0;
  uint64_t debug_critical_section_address = 0;
  bool is_valid = false;

  // "0x1c4,0x1c8,0x1cc,0x1d0,0x1d4,0x2a0000,0x2a0010,0x2a0020": the five handles as their low 32
  // bits, then the three addresses, in lower-case hexadecimal without padding.
  std::string ToCommandLineValue() const;
};

// Starts the handler with `data`, pings it, and sets the start-up state, whatever the outcome.
bool StartHandlerProcess(std::unique_ptr<BackgroundHandlerStartThreadData> data);

// This process's standard handle `standard` (STD_INPUT_HANDLE and so on) as the handler's start-up
// information passes it on. A file or pipe that the handler cannot inherit would name nothing
// there, or one of the handler's own files once it opens some: it becomes INVALID_HANDLE_VALUE.
HANDLE StandardHandleForHandler(DWORD standard);

// The body of the thread of an asynchronous start: 0 when the start succeeded, else 1.
DWORD WINAPI HandlerStartThreadMain(void* data);

// 16 capital letters from the system's cryptographic generator; false when it failed.
bool RandomString(std::string* random);

// "\\.\pipe\kerfmark_<process id>_", the start of the names of this process's handler pipes.
std::string PipeNamePrefix(DWORD process_id);

// Initializes the critical section that the handler reads, with debug information where the
// system offers it. False when it could not.
bool InitializeCriticalSectionWithDebugInfo(CRITICAL_SECTION* critical_section);

// InitializeCriticalSectionEx, found at run time; false after an ERROR line when it fails or is
// missing.
bool KerfmarkInitializeCriticalSectionEx(CRITICAL_SECTION* critical_section, DWORD spin_count,
                                         DWORD flags);

}  // namespace kerfmark
