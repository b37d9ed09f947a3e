/*
 * Builds the text that names a connection and decides whether that connection speaks TLS.
 */
#include "vek/net/windows/connection_key.h"

#include "absl/strings/str_cat.h"

namespace vek::net {
namespace {

constexpr int32_t kTlsPort = 443;

}  // namespace

std::string ConnectionKey(std::string_view scheme, std::string_view host, int32_t port) {
  // The port is written even when it is the scheme's usual one.
  return absl::StrCat(scheme, "://", host, ":", port);
}

bool IsSecureConnection(std::string_view scheme, int32_t port) {
  return scheme == "https" || port == kTlsPort;
}

}  // namespace vek::net
