#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek::port {

// The calling thread's stack at construction, for fatal log entries. Not thread-safe; construct
// and use it on one thread.
class StackTrace {
 public:
  static constexpr size_t kMaxFrames = 62;

  // Captures the stack, innermost frame first; the first frame is the capture itself.
  StackTrace();

  const std::vector<uint64_t>& addresses() const { return addresses_; }

  // One name per address, empty where none is known. Symbolizes on the first call.
  const std::vector<std::string>& GetSymbols();

  // One line per frame but the first, numbered from 0:
  // "#<number> pc <hex address>  (<symbol>+<displacement>)", the parenthesis only for known names.
  std::string ToString();

 private:
  // Each system has its file for these two.
  void Capture();
  void Symbolize();

  std::vector<uint64_t> addresses_;
  std::vector<std::string> symbol_names_;
  std::vector<uint64_t> displacements_;
  std::vector<std::string> module_names_;
  bool symbolized_ = false;
};

}  // namespace vek::port
