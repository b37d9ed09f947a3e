#pragma once

#include <cstdint>

namespace util {

// A place in the source: a file name of static lifetime and a line. Taken as a default argument,
// current() names the caller's place.
class SourceLocation {
 public:
  static constexpr SourceLocation current(uint32_t line = __builtin_LINE(),
                                          const char* file_name = __builtin_FILE()) {
    return SourceLocation(line, file_name);
  }

  constexpr SourceLocation(uint32_t line, const char* file_name)
      : line_(line), file_name_(file_name) {}

  constexpr uint32_t line() const { return line_; }
  constexpr const char* file_name() const { return file_name_; }

 private:
  uint32_t line_;
  const char* file_name_;
};

}  // namespace util
