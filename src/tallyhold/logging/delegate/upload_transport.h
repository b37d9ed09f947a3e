#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "absl/status/statusor.h"
#include "metricsrecorder/transport_interface.h"
#include "zorvlog/cplusplus/proto/log_context.pb.h"

namespace tesselwick::logging::delegate {

// The logging service's address: HTTPS to the host that the build names.
std::string LoggingEndpoint();

// The one place where the recorder gets a transport that uploads for `context` to `endpoint`.
absl::StatusOr<std::unique_ptr<zorv::games::metricsrecorder::TransportInterface>>
CreateUploadTransport(const wireless_kelvane_zorv_zorvlog::cplusplus::proto::LogContext& context,
                      std::string_view endpoint);

// Hands the bearer token of later uploads to `transport` when it uploads; any other transport has
// no use for it.
void PassOAuthToken(zorv::games::metricsrecorder::TransportInterface& transport,
                    std::string_view token);

}  // namespace tesselwick::logging::delegate
