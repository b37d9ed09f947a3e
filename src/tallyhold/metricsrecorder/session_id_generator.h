#pragma once

#include <string>

namespace zorv::games::metricsrecorder {

// Makes identifiers for new sessions.
class SessionIdGenerator {
 public:
  virtual ~SessionIdGenerator() = default;

  virtual std::string Generate() = 0;
};

// 36 lowercase letters, each drawn uniformly from one process-wide random generator seeded from the
// platform's entropy. Thread-safe: generators of any number of recorders may draw at once.
class BaseSessionIdGenerator : public SessionIdGenerator {
 public:
  static constexpr int kLength = 36;

  std::string Generate() override;
};

}  // namespace zorv::games::metricsrecorder
