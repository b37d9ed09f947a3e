#include "vek/base/port/stack_trace.h"

#include "absl/strings/str_cat.h"

namespace vek::port {

StackTrace::StackTrace() {
  addresses_.reserve(kMaxFrames);
  Capture();
}

const std::vector<std::string>& StackTrace::GetSymbols() {
  if (!symbolized_) {
    symbol_names_.assign(addresses_.size(), "");
    displacements_.assign(addresses_.size(), 0);
    module_names_.assign(addresses_.size(), "");
    Symbolize();
    symbolized_ = true;
  }
  return symbol_names_;
}

std::string StackTrace::ToString() {
  GetSymbols();
  std::string text;
  for (size_t frame = 1; frame < addresses_.size(); ++frame) {
    absl::StrAppend(&text, "#", frame - 1, " pc ", absl::Hex(addresses_[frame]), " ",
                    module_names_[frame], " ");
    if (!symbol_names_[frame].empty()) {
      absl::StrAppend(&text, "(", symbol_names_[frame], "+", displacements_[frame], ")");
    }
    text += '\n';
  }
  return text;
}

}  // namespace vek::port
