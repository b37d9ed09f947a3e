/*
 * Feeds hand-built network reports to ToHttpResponse and compares the outcome field by field. Info
 * supplies a report with a header block, while two tests also build one without it, since both
 * states reach the converter. The type field decides which half is exercised: kResponse must yield
 * a response whatever its code, kNoResponse an error whose status follows the code and whose
 * message is the whole report as text.
 */
#include "zorvlog/cplusplus/response_info_conversion.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vek/base/allocator.h"
#include "vek/base/shareable.h"
#include "vek/net/response_info.h"
#include "zorvlog/cplusplus/http_client.h"

namespace wireless_kelvane_zorv_zorvlog {
namespace {

using ::testing::ElementsAreArray;
using vek::net::ResponseInfo;
using vek::net::SharedHeaders;

// The header block is present even when lines is empty. The description keeps its default, so a
// test that needs one sets it afterwards.
ResponseInfo Info(int32_t type, int32_t code, std::vector<std::string> lines) {
  ResponseInfo info;
  info.id = 7;
  info.type = type;
  info.code = code;
  info.headers = vek::base::ReferentPtr<SharedHeaders>(new (vek::base::AllocatorRef{})
                                                           SharedHeaders(std::move(lines)));
  return info;
}

// A repeated name keeps its last value: "X-A: 1" then "X-A: 2" leaves " 2", with the space after
// the colon.
TEST(ToHttpResponseTest, ParsesHeaderLinesWithoutTrimmingThem) {
  const struct {
    std::vector<std::string> lines;
    std::map<std::string, std::string> headers;
    // Lines without a colon, in order of arrival; a leading status line is in neither list.
    std::vector<std::string> unparsed;
  } kCases[] = {
      {{"HTTP/1.1 200 OK", "Content-Type: application/x-protobuf", "X-A: 1", "X-A: 2", "garbage"},
       {{"Content-Type", " application/x-protobuf"}, {"X-A", " 2"}},
       {"garbage"}},
      // Only a first line that looks like one is the status line.
      {{"HTTP", "HTTP/1.1 200 OK"}, {}, {"HTTP", "HTTP/1.1 200 OK"}},
      // The first colon splits; a value may be empty.
      {{"Empty:", "Time: 12:30"}, {{"Empty", ""}, {"Time", " 12:30"}}, {}},
  };
  for (const auto& [lines, headers, unparsed] : kCases) {
    // 503 shows that a server's error code still makes an ok result.
    const absl::StatusOr<HttpClient::HttpResponse> response =
        ToHttpResponse("body", Info(vek::net::RequestStatus::kResponse, 503, lines));
    ASSERT_TRUE(response.ok()) << response.status();
    EXPECT_EQ(response->code, 503);
    EXPECT_EQ(response->body, "body");
    EXPECT_EQ(response->headers, headers) << lines[0];
    EXPECT_THAT(response->unparsed_headers, ElementsAreArray(unparsed)) << lines[0];
  }
}

// No header block is assigned here, so the conversion has to cope with its absence.
TEST(ToHttpResponseTest, LeavesTheHeadersEmptyWhenNoneArrived) {
  ResponseInfo info;
  info.type = vek::net::RequestStatus::kResponse;
  info.code = 200;
  const absl::StatusOr<HttpClient::HttpResponse> response = ToHttpResponse("", info);
  ASSERT_TRUE(response.ok());
  EXPECT_TRUE(response->headers.empty());
  EXPECT_TRUE(response->unparsed_headers.empty());
}

TEST(ToHttpResponseTest, TurnsAMissingResponseIntoAnErrorThatDescribesIt) {
  const struct {
    int32_t code;
    absl::StatusCode status;
  } kCases[] = {
      {1, absl::StatusCode::kCancelled},
      {2, absl::StatusCode::kInternal},
      {3, absl::StatusCode::kUnknown},
  };
  for (const auto& [code, status] : kCases) {
    ResponseInfo info = Info(vek::net::RequestStatus::kNoResponse, code, {"A: 1", "B"});
    // The quotes and line feed must come out escaped, while the separators before the header lines
    // stay real line feeds and tabs.
    info.description = "said \"no\"\n";
    const absl::StatusOr<HttpClient::HttpResponse> response = ToHttpResponse("", info);
    EXPECT_EQ(response.status(),
              absl::Status(status, absl::StrCat("ResponseInfo[id: 7, type: 0, code: ", code,
                                                ", description: \"said \\\"no\\\"\\n\", headers: "
                                                "\n\t\tA: 1\n\t\tB]")));
  }
  // Without a header block the text ends right after "headers: ".
  ResponseInfo bare;
  bare.type = vek::net::RequestStatus::kNoResponse;
  bare.code = 2;
  EXPECT_EQ(ToHttpResponse("", bare).status().message(),
            "ResponseInfo[id: 0, type: 0, code: 2, description: \"\", headers: ]");
}

}  // namespace
}  // namespace wireless_kelvane_zorv_zorvlog
