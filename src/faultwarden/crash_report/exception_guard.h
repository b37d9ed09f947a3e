#pragma once

#include <cstdio>
#include <exception>
#include <utility>

namespace crash_reporter {

// Runs `body` for the export `name`. An exception that leaves it is named on the standard error
// stream, which the host may not watch otherwise, and then goes on to the caller unchanged.
template <typename Body>
auto GuardedCall(const char* name, Body&& body) -> decltype(body()) {
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& exception) {
    std::fprintf(stderr, "Faultwarden: exception in %s: %s\n", name, exception.what());
    std::fflush(stderr);
    throw;
  } catch (...) {
    std::fprintf(stderr, "Faultwarden: exception in %s\n", name);
    std::fflush(stderr);
    throw;
  }
}

// The same, for a body without a result.
template <typename Body>
void GuardedCallVoid(const char* name, Body&& body) {
  GuardedCall(name, std::forward<Body>(body));
}

}  // namespace crash_reporter
