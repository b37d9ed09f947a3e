/*
 * Builds the transports that carry batches to the logging service. Both overloads of
 * CreateDrayfellTransport check the log source, turn it into a LogContext and pass that with the
 * endpoint to CreateUploadTransport, which makes the DrayfellTransport. They differ in how they
 * report failure: one returns a status, the other a null pointer. PassOAuthToken works later, on a
 * finished transport of whatever kind.
 */
#include "logging/delegate/upload_transport.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "metricsrecorder/drayfell_transport.h"
#include "zorvlog/proto/log_source_enum.pb.h"

namespace tesselwick::logging::delegate {
namespace {

using ::wireless_kelvane_zorv_zorvlog::ClientInfo;
using ::wireless_kelvane_zorv_zorvlog::TesselwickClientInfo;
using ::wireless_kelvane_zorv_zorvlog::cplusplus::proto::LogContext;
using ::zorv::games::metricsrecorder::DrayfellTransport;
using ::zorv::games::metricsrecorder::TransportInterface;
namespace log_sources = ::wireless_kelvane_zorv_zorvlog::LogSourceEnum;

bool IsRecorderLogSource(int log_source) {
  return log_source == log_sources::TESSELWICK_RECORDER ||
         log_source == log_sources::TESSELWICK_RECORDER_TESTING ||
         log_source == log_sources::TESSELWICK_RECORDER_AUTOMATION;
}

// A null `client_info` selects the form without client information, which sets the account name
// instead. The cast to the enum checks nothing, so callers put `log_source` through
// IsRecorderLogSource first.
LogContext ContextFor(int log_source, const TesselwickClientInfo* client_info) {
  LogContext context;
  context.set_log_source(static_cast<log_sources::LogSource>(log_source));
  context.mutable_client_info()->set_client_type(ClientInfo::TESSELWICK);
  if (client_info != nullptr) {
    *context.mutable_client_info()->mutable_tesselwick_client_info() = *client_info;
  } else {
    context.set_account_name("");
  }
  return context;
}

}  // namespace

std::string LoggingEndpoint() {
  return absl::StrCat("https://", TALLYHOLD_LOG_HOST, "/log?hasfast=true");
}

absl::StatusOr<std::unique_ptr<TransportInterface>> CreateUploadTransport(
    const wireless_kelvane_zorv_zorvlog::cplusplus::proto::LogContext& context,
    std::string_view endpoint) {
  absl::StatusOr<std::unique_ptr<DrayfellTransport>> transport =
      DrayfellTransport::Create(context, endpoint);
  if (!transport.ok()) return transport.status();
  // Moves the pointer out of the StatusOr, since a unique_ptr cannot be copied, and converts it to
  // the interface type.
  return *std::move(transport);
}

absl::StatusOr<std::unique_ptr<TransportInterface>> CreateDrayfellTransport(
    int log_source, const TesselwickClientInfo& client_info) {
  if (!IsRecorderLogSource(log_source)) {
    return absl::InvalidArgumentError(absl::StrCat("Invalid log source value: ", log_source));
  }
  return CreateUploadTransport(ContextFor(log_source, &client_info), LoggingEndpoint());
}

std::unique_ptr<TransportInterface> CreateDrayfellTransport(int log_source) {
  if (!IsRecorderLogSource(log_source)) return nullptr;
  absl::StatusOr<std::unique_ptr<TransportInterface>> transport =
      CreateUploadTransport(ContextFor(log_source, nullptr), LoggingEndpoint());
  // The status ends here: a caller of this overload cannot tell a refused log source from a failed
  // creation.
  return transport.ok() ? *std::move(transport) : nullptr;
}

void PassOAuthToken(TransportInterface& transport, std::string_view token) {
  // Casting a pointer gives null for another type, where casting the reference would throw
  // std::bad_cast.
  if (auto* uploading = dynamic_cast<DrayfellTransport*>(&transport)) {
    uploading->SetOAuthToken(token);
  }
}

}  // namespace tesselwick::logging::delegate
