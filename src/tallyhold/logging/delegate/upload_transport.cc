#include "logging/delegate/upload_transport.h"

#include <memory>
#include <string>
#include <string_view>

#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "logs/proto/wireless/kelvane/zorv/tesselwick/tesselwick_records.pb.h"
#include "metricsrecorder/debug_transport.h"

namespace tesselwick::logging::delegate {

std::string LoggingEndpoint() {
  return absl::StrCat("https://", TALLYHOLD_LOG_HOST, "/log?hasfast=true");
}

absl::StatusOr<std::unique_ptr<zorv::games::metricsrecorder::TransportInterface>>
CreateUploadTransport(const wireless_kelvane_zorv_zorvlog::cplusplus::proto::LogContext&,
                      std::string_view) {
  return std::make_unique<zorv::games::metricsrecorder::DebugTransport<
      wireless_kelvane_zorv_tesselwick::TesselwickRecordBatch>>();
}

void PassOAuthToken(zorv::games::metricsrecorder::TransportInterface&, std::string_view) {
  // No transport that this library makes uploads yet.
}

}  // namespace tesselwick::logging::delegate
