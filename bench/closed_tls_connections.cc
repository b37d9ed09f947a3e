// What WinINet itself keeps of each TLS connection that the server closes, measured with nothing
// but WinINet: one session and one connection handle, and requests that are each answered with
// "Connection: close", so that each goes over a fresh TLS connection. The same requests over one
// kept-alive connection are measured beside them. Under Wine the closed connections keep about
// 39 KiB each and the kept-alive requests nothing; the soak allows kLimitPerConnection for each
// request that its service drops, and this program fails when that no longer suffices.
//
//   closed_tls_connections [ROUNDS]     (default 300; needs the launcher of loopback_server.h)

#include <windows.h>

#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "private_bytes.h"
#include "support/loopback_server.h"

namespace {

using ::test_support::LoopbackServer;

constexpr int kWarmUpRounds = 30;
// kWineBytesPerClosedConnection of the soak.
constexpr double kLimitPerConnection = 39 << 10;
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI |
                                INTERNET_FLAG_SECURE;

// One POST, its answer read to the end.
void PostOnce(HINTERNET connection) {
  const HINTERNET request =
      HttpOpenRequestA(connection, "POST", "/", nullptr, nullptr, nullptr, kRequestFlags, 0);
  if (request == nullptr) {
    std::fprintf(stderr, "HttpOpenRequest failed: %lu\n", GetLastError());
    std::exit(2);
  }
  std::string body(1000, 'x');
  if (!HttpSendRequestA(request, nullptr, 0, body.data(), static_cast<DWORD>(body.size()))) {
    std::fprintf(stderr, "HttpSendRequest failed: %lu\n", GetLastError());
    std::exit(2);
  }
  char buffer[256];
  DWORD received = 0;
  while (InternetReadFile(request, buffer, sizeof(buffer), &received) && received != 0) {
  }
  InternetCloseHandle(request);
}

// The private bytes that each request leaves behind, on average, after a warm-up.
double BytesPerRequest(LoopbackServer& server, HINTERNET connection, int rounds) {
  for (int round = 0; round < kWarmUpRounds; ++round) PostOnce(connection);
  server.TakeRequests();
  const double start = bench::PrivateBytes();
  for (int round = kWarmUpRounds; round < rounds; ++round) PostOnce(connection);
  const double end = bench::PrivateBytes();
  server.TakeRequests();
  return (end - start) / (rounds - kWarmUpRounds);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
  if (rounds <= kWarmUpRounds) {
    std::fprintf(stderr, "ROUNDS must be more than %d\n", kWarmUpRounds);
    return 2;
  }
  LoopbackServer server(LoopbackServer::Security::kTrusted);
  const HINTERNET session =
      InternetOpenA("closed_tls_connections", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  const HINTERNET connection = InternetConnectA(session, "localhost", server.port(), nullptr,
                                                nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  if (connection == nullptr) {
    std::fprintf(stderr, "Unable to open a WinINet connection: %lu\n", GetLastError());
    return 2;
  }
  const double kept_alive = BytesPerRequest(server, connection, rounds);
  server.SetDefault({.headers = {{"Connection", "close"}}});
  const double closed = BytesPerRequest(server, connection, rounds);
  InternetCloseHandle(connection);
  InternetCloseHandle(session);

  std::printf("kept alive: %.0f bytes a request; closed by the server: %.0f bytes a connection\n",
              kept_alive, closed);
  if (closed > kLimitPerConnection) {
    std::printf("FAILED: more than the soak's %.0f bytes a closed connection\n",
                kLimitPerConnection);
    return 1;
  }
  return 0;
}
