/*
 * Turns each serialized batch into a log event, puts it in a store and uploads what that store
 * holds. Send and SendNow both go through Deliver, which stores the event, checks the wait and
 * uploads under one lock. The logger writes to the same store the uploader reads, so an event
 * whose upload is put off can go out with a later call. The bearer token has a lock of its own,
 * and the uploader fetches it through a callback.
 */
#include "metricsrecorder/drayfell_transport.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "metricsrecorder/transport_interface.h"
#include "util/task/source_location.h"
#include "util/task/status_builder.h"
#include "zorvlog/cplusplus/drayfell_logger.h"
#include "zorvlog/cplusplus/in_memory_log_store.h"
#include "zorvlog/cplusplus/log_event_builder.h"
#include "zorvlog/cplusplus/log_store.h"
#include "zorvlog/cplusplus/portable_drayfell_uploader.h"
#include "zorvlog/cplusplus/proto/log_context.pb.h"

namespace zorv::games::metricsrecorder {
namespace {

using ::wireless_kelvane_zorv_zorvlog::DrayfellLogger;
using ::wireless_kelvane_zorv_zorvlog::InMemoryLogStore;
using ::wireless_kelvane_zorv_zorvlog::LogEventBuilder;
using ::wireless_kelvane_zorv_zorvlog::LogStore;
using ::wireless_kelvane_zorv_zorvlog::LogStoreConfig;
using ::wireless_kelvane_zorv_zorvlog::cplusplus::proto::LogContext;

// The service takes at most this many events in one request.
constexpr int kMaxBatchEvents = 1000;

// Logs at the caller's place; the caller learns nothing.
void LogFailure(absl::Status status,
                util::SourceLocation location = util::SourceLocation::current()) {
  // SetPrepend places the text between the status code and the message, as in "UNKNOWN: Failed to
  // send request to Drayfell: Error sending LogRequest".
  absl::Status ignored = util::StatusBuilder(std::move(status), location).LogError().SetPrepend()
                         << "Failed to send request to Drayfell: ";
}

}  // namespace

absl::StatusOr<DrayfellTransport*> DrayfellTransport::CreateWithUploader(
    const LogContext& context, UploaderFactory make_uploader) {
  absl::StatusOr<InMemoryLogStore*> store =
      InMemoryLogStore::GetOrCreate(LogStoreConfig{context, kMaxBatchEvents});
  if (!store.ok()) return util::StatusBuilder(store.status());
  return new DrayfellTransport(*store, std::make_unique<DrayfellLogger>(*store), make_uploader);
}

// The factory may keep the token callback but must not call it: token_mutex_ and oauth_token_ are
// declared after uploader_ and are not yet constructed when the factory runs.
DrayfellTransport::DrayfellTransport(LogStore* store, std::unique_ptr<DrayfellLogger> logger,
                                     UploaderFactory make_uploader)
    : store_(store),
      logger_(std::move(logger)),
      uploader_(make_uploader([this] { return OAuthToken(); })) {}

// The uploader, and with it the client and its outstanding requests, goes before the logger.
DrayfellTransport::~DrayfellTransport() = default;

void DrayfellTransport::Send(std::string_view serialized_batch, SendOptions options) {
  Deliver(serialized_batch, options, /*end_wait=*/false);
}

void DrayfellTransport::SendNow(std::string_view serialized_batch, SendOptions options) {
  Deliver(serialized_batch, options, /*end_wait=*/true);
}

void DrayfellTransport::SetOAuthToken(std::string_view token) {
  const absl::MutexLock lock(&token_mutex_);
  oauth_token_.assign(token);
}

void DrayfellTransport::Deliver(std::string_view serialized_batch, const SendOptions& options,
                                bool end_wait) {
  // Built before the lock is taken, so that preparing an event does not wait for a running upload.
  std::unique_ptr<LogEventBuilder> event = logger_->NewLogEvent();
  event->SetSourceExtension(serialized_batch);
  if (options.experiment_token) event->SetExperimentTokens(*options.experiment_token);

  // The wait that SendNow ends must not come back from another upload before this one's check.
  const absl::MutexLock lock(&upload_mutex_);
  if (end_wait) uploader_->ResetBackoff();
  // The uploader keeps the cookie, so it also applies to later batches that bring none.
  if (options.brenmoss_cookie) uploader_->SetBrenmossCookie(*options.brenmoss_cookie);
  // A failure to store does not return: events stored earlier can still go out below.
  if (absl::Status logged = logger_->Log(std::move(event)); !logged.ok()) LogFailure(logged);

  if (absl::Status valid = uploader_->CheckValidForUpload(); !valid.ok()) {
    LOG(ERROR) << "Failed to send request to Drayfell: " << valid;
    return;
  }
  if (absl::Status uploaded = uploader_->Upload(store_); !uploaded.ok()) LogFailure(uploaded);
}

// Returns a copy, since SetOAuthToken may replace the string as soon as the lock is released. It
// must not take upload_mutex_, which Deliver holds while the uploader works.
std::string DrayfellTransport::OAuthToken() {
  const absl::MutexLock lock(&token_mutex_);
  return oauth_token_;
}

}  // namespace zorv::games::metricsrecorder
