#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"

namespace test_support {

// An HTTP or HTTPS server on loopback that keeps what arrives and answers as it is told. It runs
// outside Wine and is driven over a plain socket, so it shares no code with the client under test.
//
// The test program needs `LAUNCHER ${WITH_LOOPBACK_SERVERS}`. Thread-safe; calls take turns. A
// failure to reach the server ends the test program.
class LoopbackServer {
 public:
  enum class Security {
    kPlain = 0,
    kTrusted = 1,    // TLS, with a certificate for "localhost" that the Wine prefix trusts.
    kUntrusted = 2,  // TLS, with a certificate from an authority that nobody knows.
  };

  using Headers = std::vector<std::pair<std::string, std::string>>;

  struct Answer {
    int status = 200;
    // Content-Length is added, unless these say "Connection: close": then the end of the connection
    // marks the end of the body.
    Headers headers = {};
    std::string body = {};
    // Waits for Release() before it answers or drops.
    bool stall = false;
    // Closes the connection in place of answering. If it was one kept alive from an earlier
    // request, a client may send the request again by itself.
    bool drop = false;
    // Announces the whole body, but closes the connection after this many bytes of it.
    std::optional<size_t> cut_after = {};
    // Sends the status line and headers, then waits for Release() before the body.
    bool stall_body = false;
    // Sends the whole answer one byte at a time, this many milliseconds apart.
    std::optional<int> trickle_millis = {};
    // Announces and sends this many bytes of body, `body` over and over, in place of `body` once.
    std::optional<size_t> flood_bytes = {};
  };

  // Where a new connection falls silent, until Release() or GoDown().
  enum class Hold {
    kNone = 0,
    kBeforeTls = 1,  // Accepted, but neither TLS nor anything else is spoken.
    kAfterTls = 2,   // TLS set up, but nothing read or sent.
  };

  struct Request {
    // The values of all header lines of that name, whatever their case.
    std::vector<std::string> Header(std::string_view name) const;

    std::string method;
    std::string target;
    Headers headers;  // In the order of arrival.
    std::string body;
    std::vector<size_t> chunk_sizes;  // Empty unless the body came in chunks. The last is 0.
    int answer_status = 0;            // 0 when the answer is to drop the connection.
  };

  // Port 0 picks a free one. Until told otherwise, the server answers 200 with no body.
  explicit LoopbackServer(Security security = Security::kPlain, uint16_t port = 0);
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Drops every connection, and frees the port.
  ~LoopbackServer();

  uint16_t port() const { return port_; }

  // For example "https://localhost:49152/log", for the target "/log".
  std::string Url(std::string_view target = "/") const;

  // Enqueued answers are given once each, in order. After them, the default answer is given.
  void Enqueue(const Answer& answer);
  void SetDefault(const Answer& answer);

  // Lets every request or connection go on that is stalled or held now.
  void Release();

  // Connections accepted from now on fall silent at `stage`.
  void HoldConnections(Hold stage);

  // A server that is down has dropped its connections and refuses new ones.
  void GoDown();
  void ComeBack();

  // The whole requests that have arrived, once there are that many or a minute has passed. A
  // request is here before it is answered.
  std::vector<Request> Requests(size_t at_least = 0);

  // Returns the requests that have arrived, and forgets them.
  std::vector<Request> TakeRequests();

  // How many connections were accepted, also those that never carried a request.
  size_t ConnectionCount();

 private:
  // Calls the method of with_loopback_servers.py that the first field names.
  std::vector<std::string> Call(const std::vector<std::string>& fields);

  const Security security_;
  absl::Mutex mutex_;
  const uintptr_t control_socket_ ABSL_GUARDED_BY(mutex_);
  const uint16_t port_;
};

}  // namespace test_support
