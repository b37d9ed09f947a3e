#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.h"

namespace test_support {

// The path of a program or DLL of this build. They all lie beside the running test.
std::filesystem::path BuiltFile(std::string_view name);

// A Windows program that a test runs. Only a Windows parent sees a whole exit code: a Linux shell
// gets its low byte, and 0 when another process ended the program.
//
// A failure to start the program ends the test program.
class ChildProcess {
 public:
  // Whether the program's standard error goes where its standard output goes, or apart.
  enum class Streams { kTogether, kApart };

  // `arguments` are UTF-8, and reach the program as they are.
  explicit ChildProcess(const std::filesystem::path& program,
                        const std::vector<std::string>& arguments = {},
                        Streams streams = Streams::kTogether);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Ends the process if it still runs.
  ~ChildProcess();

  // Waits for the process to end, and returns its exit code.
  uint32_t Wait();

  // What the process has written to its standard output so far, and to its standard error unless
  // that goes apart, with "\n" line ends.
  std::string Output() const;

  // What the process has written to a standard error that goes apart, so far.
  std::string ErrorOutput() const;

  void* handle() const { return process_; }

 private:
  std::filesystem::path OutputPath() const { return folder_.path() / "output"; }
  std::filesystem::path ErrorOutputPath() const { return folder_.path() / "error"; }

  TempFolder folder_;
  void* process_ = nullptr;
};

}  // namespace test_support
