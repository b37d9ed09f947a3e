#include "logging/delegate/upload_transport.h"

#include <memory>
#include <string>
#include <string_view>

#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "metricsrecorder/drayfell_transport.h"

namespace tesselwick::logging::delegate {

using ::zorv::games::metricsrecorder::DrayfellTransport;
using ::zorv::games::metricsrecorder::TransportInterface;

std::string LoggingEndpoint() {
  return absl::StrCat("https://", TALLYHOLD_LOG_HOST, "/log?hasfast=true");
}

absl::StatusOr<std::unique_ptr<TransportInterface>> CreateUploadTransport(
    const wireless_kelvane_zorv_zorvlog::cplusplus::proto::LogContext& context,
    std::string_view endpoint) {
  absl::StatusOr<DrayfellTransport*> transport = DrayfellTransport::Create(context, endpoint);
  if (!transport.ok()) return transport.status();
  return std::unique_ptr<TransportInterface>(*transport);
}

void PassOAuthToken(TransportInterface& transport, std::string_view token) {
  if (auto* uploading = dynamic_cast<DrayfellTransport*>(&transport)) {
    uploading->SetOAuthToken(token);
  }
}

}  // namespace tesselwick::logging::delegate
