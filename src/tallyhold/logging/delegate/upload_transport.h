#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "absl/status/statusor.h"
#include "metricsrecorder/transport_interface.h"
#include "zorvlog/cplusplus/proto/log_context.pb.h"
#include "zorvlog/proto/clientanalytics.pb.h"

namespace tesselwick::logging::delegate {

// The logging service's address: HTTPS to the host that the build names.
std::string LoggingEndpoint();

// The one place where the recorder gets a transport that uploads for `context` to `endpoint`.
// Any thread may call it. It fails, making nothing, only when the store of `context` cannot be had.
absl::StatusOr<std::unique_ptr<zorv::games::metricsrecorder::TransportInterface>>
CreateUploadTransport(const wireless_kelvane_zorv_zorvlog::cplusplus::proto::LogContext& context,
                      std::string_view endpoint);

// An upload transport for one of the recorder's three log sources, with the host's client
// information; InvalidArgument for any other log source.
absl::StatusOr<std::unique_ptr<zorv::games::metricsrecorder::TransportInterface>>
CreateDrayfellTransport(int log_source,
                        const wireless_kelvane_zorv_zorvlog::TesselwickClientInfo& client_info);

// The same without client information: none for another log source, or when none can be made.
std::unique_ptr<zorv::games::metricsrecorder::TransportInterface> CreateDrayfellTransport(
    int log_source);

// Hands the bearer token of later uploads to `transport` when it uploads; any other transport has
// no use for it. Any thread may call it; it never waits for an upload.
void PassOAuthToken(zorv::games::metricsrecorder::TransportInterface& transport,
                    std::string_view token);

}  // namespace tesselwick::logging::delegate
