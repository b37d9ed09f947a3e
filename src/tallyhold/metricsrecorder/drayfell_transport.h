#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "absl/base/thread_annotations.h"
#include "absl/functional/function_ref.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "metricsrecorder/transport_interface.h"
#include "zorvlog/cplusplus/drayfell_logger.h"
#include "zorvlog/cplusplus/log_store.h"
#include "zorvlog/cplusplus/portable_drayfell_uploader.h"
#include "zorvlog/cplusplus/proto/log_context.pb.h"

namespace zorv::games::metricsrecorder {

// Uploads each batch, as one log event, to the logging service, as often as the service allows.
// Events that cannot go now wait in the store of the transport's logging context, which outlives
// the transport: a later transport for a byte-identical context sends them.
//
// Thread-safe. Uploads take turns: a caller that finds one running waits for its answer. Failures
// are logged, never reported. It must not be destroyed while one of its operations runs.
class DrayfellTransport : public TransportInterface {
 public:
  // Makes the uploader, given the provider of the current bearer token.
  using UploaderFactory =
      absl::FunctionRef<std::unique_ptr<wireless_kelvane_zorv_zorvlog::PortableDrayfellUploader>(
          std::function<std::string()>)>;

  // A transport for `context` that posts to `endpoint_url` over the network. The caller owns it.
  static absl::StatusOr<DrayfellTransport*> Create(
      const wireless_kelvane_zorv_zorvlog::cplusplus::proto::LogContext& context,
      std::string_view endpoint_url);

  // As Create, with the uploader that `make_uploader` gives.
  static absl::StatusOr<DrayfellTransport*> CreateWithUploader(
      const wireless_kelvane_zorv_zorvlog::cplusplus::proto::LogContext& context,
      UploaderFactory make_uploader);

  // `store` must outlive the transport. `make_uploader` is called once, before this returns.
  DrayfellTransport(wireless_kelvane_zorv_zorvlog::LogStore* store,
                    std::unique_ptr<wireless_kelvane_zorv_zorvlog::DrayfellLogger> logger,
                    UploaderFactory make_uploader);
  DrayfellTransport(const DrayfellTransport&) = delete;
  DrayfellTransport& operator=(const DrayfellTransport&) = delete;
  ~DrayfellTransport() override;

  // Stores the batch, then uploads what is pending unless the service's wait still runs.
  void Send(std::string_view serialized_batch, SendOptions options) override
      ABSL_LOCKS_EXCLUDED(upload_mutex_);

  // As Send, but ends the service's wait first.
  void SendNow(std::string_view serialized_batch, SendOptions options) override
      ABSL_LOCKS_EXCLUDED(upload_mutex_);

  // The bearer token of later requests; an empty one sends none. Never waits for an upload.
  virtual void SetOAuthToken(std::string_view token) ABSL_LOCKS_EXCLUDED(token_mutex_);

 private:
  void Deliver(std::string_view serialized_batch, const SendOptions& options, bool end_wait)
      ABSL_LOCKS_EXCLUDED(upload_mutex_);
  std::string OAuthToken() ABSL_LOCKS_EXCLUDED(token_mutex_);

  wireless_kelvane_zorv_zorvlog::LogStore* const store_;
  const std::unique_ptr<wireless_kelvane_zorv_zorvlog::DrayfellLogger> logger_;
  // Two uploads at once would read, and send, the same pending events.
  absl::Mutex upload_mutex_;
  std::unique_ptr<wireless_kelvane_zorv_zorvlog::PortableDrayfellUploader> uploader_
      ABSL_PT_GUARDED_BY(upload_mutex_);
  absl::Mutex token_mutex_;
  std::string oauth_token_ ABSL_GUARDED_BY(token_mutex_);
};

}  // namespace zorv::games::metricsrecorder
