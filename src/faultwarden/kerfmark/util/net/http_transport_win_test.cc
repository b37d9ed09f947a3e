#include "kerfmark/util/net/http_transport_win.h"

#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_format.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kerfmark/util/net/http_transport.h"
#include "mini_ostrivel/base/log_capture.h"
#include "support/loopback_server.h"
#include "support/replaced_import.h"

namespace kerfmark {
namespace {

using ::test_support::LoopbackServer;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A body that hands out its text at most `piece` bytes at a time, then fails if told to.
class TextBody : public HTTPRequestBody {
 public:
  explicit TextBody(std::string text, size_t piece = SIZE_MAX, bool fail_at_end = false)
      : text_(std::move(text)), piece_(piece), fail_at_end_(fail_at_end) {}

  FileOperationResult ReadChunk(uint8_t* buffer, size_t max_len) override {
    const size_t length = std::min({max_len, piece_, text_.size() - offset_});
    if (length == 0 && fail_at_end_) return -1;
    std::memcpy(buffer, text_.data() + offset_, length);
    offset_ += length;
    return static_cast<FileOperationResult>(length);
  }

 private:
  const std::string text_;
  const size_t piece_;
  const bool fail_at_end_;
  size_t offset_ = 0;
};

// A POST of `body` with its length. Bodies in chunks are not sent here: Wine's WinHTTP adds
// "Content-Length: 0" to them and then waits for the answer before it takes the body. Their framing
// is tested on its own.
std::unique_ptr<HTTPTransport> Post(const std::string& url, std::string body,
                                    const HTTPHeaderMap& headers = {}) {
  std::unique_ptr<HTTPTransport> transport = HTTPTransport::Create();
  transport->SetURL(url);
  transport->SetMethod("POST");
  transport->SetHeader("Content-Length", std::to_string(body.size()));
  for (const auto& [name, value] : headers) transport->SetHeader(name, value);
  transport->SetBodyStream(std::make_unique<TextBody>(std::move(body), 3));
  transport->SetTimeout(30);
  return transport;
}

class HTTPTransportTest : public ::testing::Test {
 protected:
  LoopbackServer server_;
};

TEST_F(HTTPTransportTest, SendsABodyOfKnownLengthAsItIs) {
  std::string response;
  EXPECT_TRUE(Post(server_.Url("/cr/report"), "0123456789", {{"Content-Length", "10"}})
                  ->ExecuteSynchronously(&response));
  const std::vector<LoopbackServer::Request> requests = server_.Requests(1);
  ASSERT_THAT(requests, ElementsAre(testing::_));
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/cr/report");
  EXPECT_EQ(requests[0].body, "0123456789");
  EXPECT_THAT(requests[0].chunk_sizes, IsEmpty());
  EXPECT_THAT(requests[0].Header("Content-Length"), ElementsAre("10"));
  EXPECT_THAT(requests[0].Header("Transfer-Encoding"), IsEmpty());
}

TEST_F(HTTPTransportTest, RequestsThePathAndQueryButNotTheFragment) {
  EXPECT_TRUE(Post(server_.Url("/report?x=1#top"), "")->ExecuteSynchronously(nullptr));
  const std::vector<LoopbackServer::Request> requests = server_.Requests(1);
  ASSERT_THAT(requests, ElementsAre(testing::_));
  EXPECT_EQ(requests[0].target, "/report?x=1");
}

TEST_F(HTTPTransportTest, SendsHeadersAndItsUserAgent) {
  EXPECT_THAT(UserAgent(), StartsWith("Kerfmark/0.8.0 WinHTTP"));
  EXPECT_TRUE(Post(server_.Url(), "", {{"X-Product", "game"}})->ExecuteSynchronously(nullptr));
  const std::vector<LoopbackServer::Request> requests = server_.Requests(1);
  ASSERT_THAT(requests, ElementsAre(testing::_));
  EXPECT_THAT(requests[0].Header("X-Product"), ElementsAre("game"));
  EXPECT_THAT(requests[0].Header("User-Agent"), ElementsAre(UserAgent()));
}

TEST_F(HTTPTransportTest, AcceptsOnlyStatus200To203) {
  const struct {
    int status;
    bool accepted;
  } kCases[] = {
      {200, true}, {203, true}, {204, false}, {199, false}, {500, false},
  };
  for (const auto& [status, accepted] : kCases) {
    server_.Enqueue({.status = status, .body = "id=1"});
    logging::LogCapture log;
    std::string response = "before";
    EXPECT_EQ(Post(server_.Url(), "")->ExecuteSynchronously(&response), accepted) << status;
    if (accepted) {
      EXPECT_EQ(response, "id=1") << status;
    } else {
      EXPECT_THAT(log.Take(), HasSubstr("HTTP status " + std::to_string(status))) << status;
    }
  }
  server_.Enqueue({.status = 200, .body = "id=1"});
  EXPECT_TRUE(Post(server_.Url(), "")->ExecuteSynchronously(nullptr));
}

TEST_F(HTTPTransportTest, AHeaderWithALineBreakOrNulSendsNothing) {
  const HTTPHeaderMap kHeaders[] = {
      {{"X-Product", "game\r\nX-Injected: 1"}},
      {{"X-Product", "game\n"}},
      {{"X-Product", std::string("game\0", 5)}},
      {{"X-Injected: 1\r\nX-Product", "game"}},
  };
  for (const HTTPHeaderMap& headers : kHeaders) {
    logging::LogCapture log;
    EXPECT_FALSE(Post(server_.Url(), "", headers)->ExecuteSynchronously(nullptr));
    const std::string lines = log.Take();
    EXPECT_THAT(lines, HasSubstr("ERROR"));
    // One line, whatever the name holds.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  }
  EXPECT_EQ(server_.ConnectionCount(), 0u);
}

// This executable's import slot for GetLocalTime, which each log line calls for its prefix.
extern "C" decltype(&GetLocalTime) local_time_import asm("__imp_GetLocalTime");

// A clock read that leaves another last error behind, as any of a log line's own work may.
void WINAPI LocalTimeThatSetsTheLastError(SYSTEMTIME* time) {
  GetSystemTime(time);
  SetLastError(ERROR_INVALID_DATA);
}

TEST_F(HTTPTransportTest, NamesTheErrorOfTheCallThatFailed) {
  std::unique_ptr<HTTPTransport> transport = HTTPTransport::Create();
  transport->SetURL("no scheme");
  logging::LogCapture log;
  {
    const test_support::ReplacedImport clock(local_time_import, &LocalTimeThatSetsTheLastError);
    EXPECT_FALSE(transport->ExecuteSynchronously(nullptr));
  }
  // Wine's WinHTTP has no text for its errors: the lookup's own error comes first then.
  EXPECT_THAT(
      log.Take(),
      ContainsRegex("\\] WinHttpCrackUrl: .* \\(?" +
                    absl::StrFormat("0x%lx", ERROR_WINHTTP_UNRECOGNIZED_SCHEME) + "\\)?\n"));
}

TEST_F(HTTPTransportTest, FailsWhenTheBodyOrTheServerFails) {
  std::unique_ptr<HTTPTransport> transport = HTTPTransport::Create();
  transport->SetURL(server_.Url());
  transport->SetHeader("Content-Length", "4");
  transport->SetBodyStream(std::make_unique<TextBody>("abc", 2, /*fail_at_end=*/true));
  EXPECT_FALSE(transport->ExecuteSynchronously(nullptr));

  server_.GoDown();
  logging::LogCapture log;
  EXPECT_FALSE(Post(server_.Url(), "x")->ExecuteSynchronously(nullptr));
  EXPECT_THAT(log.Take(), HasSubstr("WinHttpSendRequest: "));
}

TEST(HTTPSTransportTest, ReachesATrustedServer) {
  LoopbackServer server(LoopbackServer::Security::kTrusted);
  std::string response;
  server.Enqueue({.status = 200, .body = "secure"});
  EXPECT_TRUE(Post(server.Url("/cr/report"), "dump")->ExecuteSynchronously(&response));
  EXPECT_EQ(response, "secure");
  const std::vector<LoopbackServer::Request> requests = server.Requests(1);
  ASSERT_THAT(requests, ElementsAre(testing::_));
  EXPECT_EQ(requests[0].body, "dump");
}

}  // namespace
}  // namespace kerfmark
