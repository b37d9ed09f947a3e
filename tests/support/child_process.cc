#include "support/child_process.h"

#include <windows.h>

#include <fstream>
#include <iterator>

#include "absl/log/check.h"
#include "absl/strings/str_cat.h"

namespace test_support {
namespace {

// Undoes what the C runtime does when it splits a command line: backslashes are special only before
// a quote.
std::string Quoted(std::string_view argument) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '"') quoted.append(backslashes + 1, '\\');
    backslashes = c == '\\' ? backslashes + 1 : 0;
    quoted += c;
  }
  return quoted.append(backslashes, '\\') + '"';
}

// A file rather than a pipe, which would fill up, and which a grandchild could hold open.
HANDLE InheritableFile(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  CHECK(file != INVALID_HANDLE_VALUE) << "error " << GetLastError();
  return file;
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace

std::filesystem::path BuiltFile(std::string_view name) {
  std::wstring self(UNICODE_STRING_MAX_CHARS, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), self.size()));
  CHECK(!self.empty());
  return std::filesystem::path(self).replace_filename(name);
}

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments, Streams streams) {
  // This library's paths convert between UTF-8 and UTF-16.
  std::string command = Quoted(program.string());
  for (const std::string& argument : arguments) absl::StrAppend(&command, " ", Quoted(argument));
  std::wstring command_line = std::filesystem::path(command).wstring();

  HANDLE output = InheritableFile(OutputPath());
  HANDLE error = streams == Streams::kApart ? InheritableFile(ErrorOutputPath()) : output;

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION process;
  CHECK(CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                       /*bInheritHandles=*/TRUE, 0, nullptr, nullptr, &startup, &process))
      << command << ": error " << GetLastError();
  if (error != output) CloseHandle(error);
  CloseHandle(output);
  CloseHandle(process.hThread);
  process_ = process.hProcess;
}

ChildProcess::~ChildProcess() {
  TerminateProcess(process_, EXIT_FAILURE);
  Wait();
  CloseHandle(process_);
}

uint32_t ChildProcess::Wait() {
  CHECK_EQ(WaitForSingleObject(process_, INFINITE), WAIT_OBJECT_0);
  DWORD exit_code = 0;
  CHECK(GetExitCodeProcess(process_, &exit_code));
  return exit_code;
}

std::string ChildProcess::Output() const { return Contents(OutputPath()); }

std::string ChildProcess::ErrorOutput() const { return Contents(ErrorOutputPath()); }

}  // namespace test_support
