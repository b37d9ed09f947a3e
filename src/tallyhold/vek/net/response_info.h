#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "vek/base/referent.h"
#include "vek/base/shareable.h"

namespace vek::net {

// How a request ended, as a back end reports it.
struct RequestStatus {
  enum Type : int32_t {
    kNoResponse = 0,
    kResponse = 1,
  };
  // The codes of kNoResponse.
  enum NoResponseCode : int32_t {
    kCancelled = 1,
    kFailed = 2,
  };

  // kResponse: `code` is the HTTP status. kNoResponse: kCancelled or kFailed.
  int32_t type = kResponse;
  int32_t code = 200;
  // Empty unless the request failed; then the back end's words for why.
  std::string description;

  static RequestStatus Cancelled() { return {kNoResponse, kCancelled, ""}; }
  static RequestStatus Failed(std::string description) {
    return {kNoResponse, kFailed, std::move(description)};
  }
  bool IsCancelled() const { return type == kNoResponse && code == kCancelled; }
};

// The raw response header lines, the status line first, shared by every copy of a ResponseInfo.
class SharedHeaders final : public base::Referent {
 public:
  explicit SharedHeaders(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  const std::vector<std::string> lines_;
};

// What a completion callback learns beside the body.
struct ResponseInfo {
  int32_t id = 0;
  int32_t type = RequestStatus::kResponse;
  int32_t code = 0;
  std::string description;
  // Null when no header line arrived.
  base::ReferentPtr<SharedHeaders> headers;
};

// Called once for every request that Send started: with the body, and with how it ended.
using ResponseCallback = std::function<void(std::string body, const ResponseInfo& info)>;

}  // namespace vek::net
