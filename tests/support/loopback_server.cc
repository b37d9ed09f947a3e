#include "support/loopback_server.h"

#include <winsock2.h>

#include <cstdlib>

#include "absl/log/check.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"

namespace test_support {
namespace {

size_t Number(std::string_view text) {
  size_t number = 0;
  CHECK(absl::SimpleAtoi(text, &number)) << text;
  return number;
}

SOCKET ConnectToControlPort() {
  const char* port = std::getenv("LOOPBACK_CONTROL_PORT");
  CHECK(port != nullptr) << "Run this program through tests/support/with_loopback_servers.py.";
  WSADATA ignored;
  CHECK_EQ(WSAStartup(MAKEWORD(2, 2), &ignored), 0);

  const SOCKET control =
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(Number(port));
  CHECK(connect(control, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
      << "error " << WSAGetLastError();
  return control;
}

std::string ReceiveBytes(SOCKET control, size_t count) {
  std::string bytes(count, '\0');
  for (size_t done = 0; done < count;) {
    const int received = recv(control, &bytes[done], static_cast<int>(count - done), 0);
    CHECK_GT(received, 0) << "The server has failed. Its own message is above.";
    done += received;
  }
  return bytes;
}

size_t ReceiveNumber(SOCKET control) {
  std::string line;
  while (!line.ends_with('\n')) line += ReceiveBytes(control, 1);
  return Number(line);
}

std::vector<std::string> AnswerCall(std::string_view method, const LoopbackServer::Answer& answer) {
  std::vector<std::string> fields = {
      std::string(method),
      absl::StrCat(answer.status),
      answer.body,
      answer.stall ? "1" : "0",
      answer.drop ? "1" : "0",
      answer.cut_after ? absl::StrCat(*answer.cut_after) : "",
      answer.stall_body ? "1" : "0",
      answer.trickle_millis ? absl::StrCat(*answer.trickle_millis) : "",
      answer.flood_bytes ? absl::StrCat(*answer.flood_bytes) : "",
  };
  for (const auto& [name, value] : answer.headers) fields.insert(fields.end(), {name, value});
  return fields;
}

std::vector<LoopbackServer::Request> ParseRequests(std::vector<std::string> fields) {
  size_t position = 0;
  const auto next = [&] { return std::move(fields.at(position++)); };

  std::vector<LoopbackServer::Request> requests;
  while (position < fields.size()) {
    LoopbackServer::Request& request = requests.emplace_back();
    request.method = next();
    request.target = next();
    request.body = next();
    request.answer_status = static_cast<int>(Number(next()));
    request.headers.resize(Number(next()));
    for (auto& [name, value] : request.headers) {
      name = next();
      value = next();
    }
    request.chunk_sizes.resize(Number(next()));
    for (size_t& size : request.chunk_sizes) size = Number(next());
  }
  return requests;
}

}  // namespace

std::vector<std::string> LoopbackServer::Request::Header(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (absl::EqualsIgnoreCase(key, name)) values.push_back(value);
  }
  return values;
}

LoopbackServer::LoopbackServer(Security security, uint16_t port)
    : security_(security),
      control_socket_(ConnectToControlPort()),
      port_(Number(Call({"start", absl::StrCat(security), absl::StrCat(port)}).at(0))) {}

LoopbackServer::~LoopbackServer() {
  // Closing the socket would stop the server too, but perhaps not before its port is wanted again.
  Call({"stop"});
  closesocket(control_socket_);
  WSACleanup();
}

std::string LoopbackServer::Url(std::string_view target) const {
  return absl::StrCat(security_ == Security::kPlain ? "http" : "https", "://localhost:", port_,
                      target);
}

void LoopbackServer::Enqueue(const Answer& answer) { Call(AnswerCall("enqueue", answer)); }

void LoopbackServer::SetDefault(const Answer& answer) { Call(AnswerCall("set_default", answer)); }

void LoopbackServer::Release() { Call({"release"}); }

void LoopbackServer::HoldConnections(Hold stage) {
  Call({"hold", absl::StrCat(static_cast<int>(stage))});
}

void LoopbackServer::GoDown() { Call({"go_down"}); }

void LoopbackServer::ComeBack() { Call({"come_back"}); }

std::vector<LoopbackServer::Request> LoopbackServer::Requests(size_t at_least) {
  return ParseRequests(Call({"requests", absl::StrCat(at_least)}));
}

std::vector<LoopbackServer::Request> LoopbackServer::TakeRequests() {
  return ParseRequests(Call({"take_requests"}));
}

size_t LoopbackServer::ConnectionCount() { return Number(Call({"connection_count"}).at(0)); }

std::vector<std::string> LoopbackServer::Call(const std::vector<std::string>& fields) {
  std::string call = absl::StrCat(fields.size(), "\n");
  for (const std::string& field : fields) absl::StrAppend(&call, field.size(), "\n", field);

  absl::MutexLock lock(&mutex_);
  const int size = static_cast<int>(call.size());
  CHECK_EQ(send(control_socket_, call.data(), size, 0), size) << "error " << WSAGetLastError();
  std::vector<std::string> reply(ReceiveNumber(control_socket_));
  for (std::string& field : reply) {
    field = ReceiveBytes(control_socket_, ReceiveNumber(control_socket_));
  }
  return reply;
}

}  // namespace test_support
