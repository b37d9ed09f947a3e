#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vek::net {

// A request that a caller hands to NetworkInterface::Send. The manager copies it.
struct HttpRequest {
  enum Method : int32_t {
    kGet = 0,
    kPost = 3,
    kPut = 4,
    kDelete = 5,
  };
  // Ordered byte-wise by name; names match exactly, case and all.
  using Headers = std::map<std::string, std::string>;

  // Any value other than POST, PUT and DELETE means GET.
  int32_t method = kGet;
  Headers headers;
  // Sent only for POST and PUT.
  std::string body;
};

}  // namespace vek::net
