#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek::net {

// What identifies a connection that transfers may share: "<scheme>://<host>:<port>".
std::string ConnectionKey(std::string_view scheme, std::string_view host, int32_t port);

// Whether a connection speaks TLS. An https URL always does, whatever its port, so that nothing
// meant for TLS (a bearer token among it) goes out in the clear; so does anything on port 443.
bool IsSecureConnection(std::string_view scheme, int32_t port);

}  // namespace vek::net
