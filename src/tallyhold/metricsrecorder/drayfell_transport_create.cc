// The one place that puts the network under the transport.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "absl/status/statusor.h"
#include "metricsrecorder/drayfell_transport.h"
#include "zorvlog/cplusplus/portable_drayfell_uploader.h"
#include "zorvlog/cplusplus/proto/log_context.pb.h"
#include "zorvlog/cplusplus/vek_http_client.h"

namespace zorv::games::metricsrecorder {

// Builds a transport that posts through a VekHttpClient, by handing CreateWithUploader a factory
// that joins the client, the token callback and the endpoint. The lambda may hold endpoint_url as
// a view because the factory runs before Create returns; the uploader gets a string of its own.
absl::StatusOr<DrayfellTransport*> DrayfellTransport::Create(
    const wireless_kelvane_zorv_zorvlog::cplusplus::proto::LogContext& context,
    std::string_view endpoint_url) {
  return CreateWithUploader(context, [endpoint_url](std::function<std::string()> token_provider) {
    return std::make_unique<wireless_kelvane_zorv_zorvlog::PortableDrayfellUploader>(
        std::make_unique<wireless_kelvane_zorv_zorvlog::VekHttpClient>(), std::move(token_provider),
        std::string(endpoint_url));
  });
}

}  // namespace zorv::games::metricsrecorder
