/*
 * Checks how statuses of other error spaces are encoded, rebuilt and printed. The first group
 * compares the payload bytes with what protobuf itself writes and feeds the parser broken input.
 * The second rebuilds statuses with a new message or canonical code and looks at what must
 * survive: space, code, other payloads and places. The last covers the printed forms, including
 * the stack trace, which depends on a process-wide flag.
 */
#include "util/task/status.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "absl/flags/declare.h"
#include "absl/flags/flag.h"
#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "google/protobuf/any.pb.h"
#include "gtest/gtest.h"
#include "proto2/bridge/message_set.pb.h"
#include "util/task/error_space_payload.pb.h"
#include "util/task/status.pb.h"
#include "util/task/status_text.h"
#include "util/task/status_trace.h"

ABSL_DECLARE_FLAG(bool, util_status_save_stack_trace);

namespace util {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Optional;
using ::testing::Pair;

// The serialized payload of code 2 in util::PosixErrorSpace; the first test below compares it with
// protobuf's own output.
const char kPosixPayload[] = "\x08\x02\x12\x15util::PosixErrorSpace";

// A literal passed here is measured up to its first zero byte, so the payloads in these tests must
// not contain one.
absl::Cord Bytes(absl::string_view bytes) { return absl::Cord(bytes); }

// Packs the message into an Any to get the type URL that protobuf gives it, rather than spelling
// the URL out a second time.
std::string TypeUrlOf(const google::protobuf::Message& message) {
  google::protobuf::Any any;
  any.PackFrom(message);
  return any.type_url();
}

// Sets the payload bytes directly instead of through AttachErrorSpacePayload, so that a status can
// hold a malformed payload or a space that is not registered.
absl::Status WithSpacePayload(absl::StatusCode code, absl::string_view payload) {
  absl::Status status(code, "message");
  status.SetPayload(ErrorSpacePayloadUrl(), Bytes(payload));
  return status;
}

TEST(ErrorSpacePayloadTest, IsTheSchemasMessageUnderItsTypeUrl) {
  const absl::Status status = MakeErrorSpaceStatus(PosixErrorSpace(), 2, "gone");
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(), "gone");

  ErrorSpacePayload schema;
  schema.set_code(2);
  schema.set_space("util::PosixErrorSpace");
  EXPECT_EQ(ErrorSpacePayloadUrl(), TypeUrlOf(schema));
  EXPECT_EQ(status.GetPayload(ErrorSpacePayloadUrl()), Bytes(schema.SerializeAsString()));
  // The array ends in a terminating zero that is no part of the payload, hence the size less one.
  EXPECT_EQ(schema.SerializeAsString(), std::string(kPosixPayload, sizeof(kPosixPayload) - 1));
}

TEST(ErrorSpacePayloadTest, MakesPlainStatusesForTheCanonicalSpaceAndForCodeZero) {
  // In the canonical space 5 is NOT_FOUND, and the result carries no payload: it equals the plain
  // status.
  const absl::Status canonical = MakeErrorSpaceStatus(CanonicalErrorSpace(), 5, "m");
  EXPECT_EQ(canonical, absl::NotFoundError("m"));
  EXPECT_TRUE(MakeErrorSpaceStatus(PosixErrorSpace(), 0, "m").ok());
  // Posix code 2 maps to NOT_FOUND by itself; the explicit 13, INTERNAL, takes precedence.
  EXPECT_EQ(MakeErrorSpaceStatus(PosixErrorSpace(), 2, "m", 13).code(),
            absl::StatusCode::kInternal);
}

// A varint holds 7 bits a byte. Taken as 32 bits, -1 needs four full bytes and a fifth with the
// remaining 4 bits, 0x0f. A protobuf int32 field would be sign-extended to 64 bits and take ten
// bytes.
TEST(ErrorSpacePayloadTest, WritesNegativeCodesInFiveBytesAndReadsThemBack) {
  absl::Status status = absl::UnknownError("m");
  AttachErrorSpacePayload(UnknownErrorSpace(), -1, &status);
  EXPECT_EQ(status.GetPayload(ErrorSpacePayloadUrl()),
            Bytes("\x08\xff\xff\xff\xff\x0f\x12\x11UnknownErrorSpace"));
  const SpaceAndCode space = GetErrorSpaceAndCode(status);
  EXPECT_EQ(space.space, "UnknownErrorSpace");
  EXPECT_EQ(space.code, -1);
}

TEST(ErrorSpacePayloadTest, ParsesOnlyACompletePayload) {
  EXPECT_THAT(ParseErrorSpacePayload(Bytes(kPosixPayload)),
              Optional(Pair("util::PosixErrorSpace", 2)));
  // A later field replaces an earlier one.
  EXPECT_THAT(ParseErrorSpacePayload(Bytes(absl::StrCat(kPosixPayload, "\x08\x07\x12\x01x"))),
              Optional(Pair("x", 7)));

  // These lack the code, the space or both, have bytes left over after a complete pair, announce
  // more text than follows, or hold a number that is cut off or too large for 32 bits.
  const std::string kRefused[] = {
      "",
      "\x08\x02",
      "\x12\x01x",
      "\x08\x02\x12\x01x\x1a",
      "\x08\x02\x12\x05xy",
      "\x08\x80",
      "\x08\x80\x80\x80\x80\x10\x12\x01x",
      "\x08\x80\x80\x80\x80\x80\x01\x12\x01x",
  };
  for (const std::string& payload : kRefused) {
    EXPECT_EQ(ParseErrorSpacePayload(Bytes(payload)), std::nullopt)
        << testing::PrintToString(payload);
    // A status with such a payload counts as canonical.
    const SpaceAndCode space =
        GetErrorSpaceAndCode(WithSpacePayload(absl::StatusCode::kAborted, payload));
    EXPECT_EQ(space.space, "generic");
    // 10 is the status's own canonical code, ABORTED: a refused payload contributes neither its
    // space nor its code.
    EXPECT_EQ(space.code, 10);
  }
}

// The separator appears only between two texts: an empty message gets no leading "; ", and an
// empty text adds nothing. OK stays OK and takes no message.
TEST(StatusTest, AnnotatesTheMessage) {
  const struct {
    absl::Status status;
    absl::string_view text;
    absl::Status annotated;
  } kCases[] = {
      {absl::AbortedError("a"), "b", absl::AbortedError("a; b")},
      {absl::AbortedError(""), "b", absl::AbortedError("b")},
      {absl::AbortedError("a"), "", absl::AbortedError("a")},
      {absl::OkStatus(), "b", absl::OkStatus()},
  };
  for (const auto& [status, text, annotated] : kCases) {
    EXPECT_EQ(AnnotateStatus(status, text), annotated) << status << " + " << text;
  }
}

TEST(StatusTest, NewMessageKeepsTheSpacePayloadsAndPlaces) {
  absl::Status status = MakeErrorSpaceStatus(PosixErrorSpace(), 2, "old");
  // Makes the canonical code differ from NOT_FOUND, the space's own mapping of 2. If the rebuild
  // mapped the code afresh, the check for INTERNAL below would fail.
  SetCanonicalCode(13, &status);
  status.SetPayload("other", Bytes("kept"));
  AddSourceLocation(&status, SourceLocation(7, "first.cc"));
  AddSourceLocation(&status, SourceLocation(8, "second.cc"));

  const absl::Status renewed = StatusWithNewMessage(status, "new");
  EXPECT_EQ(renewed.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(renewed.message(), "new");
  EXPECT_EQ(renewed.GetPayload(ErrorSpacePayloadUrl()), Bytes(kPosixPayload));
  EXPECT_EQ(renewed.GetPayload("other"), Bytes("kept"));
  // The places must also keep their order, the first one passed through in front.
  EXPECT_EQ(SourceLocations(renewed),
            (std::vector<TracedLocation>{{"first.cc", 7}, {"second.cc", 8}}));
}

// The space name is lost, but both codes stay: 5 within the space and ABORTED as the canonical
// one.
TEST(StatusTest, NewMessageTreatsAnUnregisteredSpaceAsUnknown) {
  const absl::Status status =
      WithSpacePayload(absl::StatusCode::kAborted, "\x08\x05\x12\x0bnot::Listed");
  const absl::Status renewed = StatusWithNewMessage(status, "new");
  EXPECT_EQ(renewed.code(), absl::StatusCode::kAborted);
  EXPECT_EQ(GetErrorSpaceAndCode(renewed).space, "UnknownErrorSpace");
  EXPECT_EQ(GetErrorSpaceAndCode(renewed).code, 5);
}

TEST(StatusTest, KeepsAnErrorWhosePayloadGivesItTheSpaceCodeZero) {
  absl::Status status = absl::AbortedError("old");
  // The status is an error, so the payload is attached even with the code 0. MakeErrorSpaceStatus
  // gives OK for that code, so a rebuild resting on the space code alone would lose the error.
  AttachErrorSpacePayload(PosixErrorSpace(), 0, &status);

  const absl::Status renewed = StatusWithNewMessage(status, "new");
  EXPECT_EQ(renewed.code(), absl::StatusCode::kAborted);
  EXPECT_EQ(renewed.message(), "new");
  EXPECT_EQ(renewed.GetPayload(ErrorSpacePayloadUrl()), status.GetPayload(ErrorSpacePayloadUrl()));
  EXPECT_EQ(AnnotateStatus(status, "more").code(), absl::StatusCode::kAborted);

  // 0 asks for the space's own mapping, which for the code 0 is OK; the status is then left as it
  // was.
  SetCanonicalCode(0, &status);
  EXPECT_EQ(status.code(), absl::StatusCode::kAborted);
}

TEST(StatusTest, SetsTheCanonicalCodeOfSpacesOtherThanTheCanonicalOne) {
  absl::Status canonical = absl::NotFoundError("m");
  SetCanonicalCode(13, &canonical);
  EXPECT_EQ(canonical, absl::NotFoundError("m"));

  absl::Status posix = MakeErrorSpaceStatus(PosixErrorSpace(), 2, "m");
  posix.SetPayload("other", Bytes("kept"));
  // Changes only the canonical code. The payload still says 2, which is why the later call with 0
  // can get back to NOT_FOUND.
  SetCanonicalCode(13, &posix);
  EXPECT_EQ(posix.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(posix.message(), "m");
  EXPECT_EQ(posix.GetPayload(ErrorSpacePayloadUrl()), Bytes(kPosixPayload));
  EXPECT_EQ(posix.GetPayload("other"), Bytes("kept"));
  SetCanonicalCode(0, &posix);
  EXPECT_EQ(posix.code(), absl::StatusCode::kNotFound);
}

TEST(StatusTextTest, PrintsTheKnownPayloads) {
  // The text for an errno value differs between platforms, so the expectation asks strerror for
  // it.
  const std::string posix = absl::StrCat("util::PosixErrorSpace::", std::strerror(2));
  EXPECT_THAT(PrintStatusPayload(ErrorSpacePayloadUrl(), Bytes(kPosixPayload)), Optional(posix));
  // The name x is not registered, so the unknown space prints the code, and the name itself does
  // not appear.
  EXPECT_THAT(PrintStatusPayload(ErrorSpacePayloadUrl(), Bytes("\x08\x05\x12\x01x")),
              Optional(std::string("UnknownErrorSpace::UNKNOWN (code=5)")));
  // A payload without a space name does not parse, and one under an unfamiliar URL is not
  // interpreted even when its bytes are valid. Both give nothing.
  EXPECT_EQ(PrintStatusPayload(ErrorSpacePayloadUrl(), Bytes("\x08\x05")), std::nullopt);
  EXPECT_EQ(PrintStatusPayload("other", Bytes(kPosixPayload)), std::nullopt);

  proto2::bridge::MessageSet message_set;
  StatusProto* inner = message_set.MutableExtension(StatusProto::message_set_extension);
  inner->set_code(3);
  inner->set_message("inner");
  EXPECT_THAT(PrintStatusPayload(MessageSetPayloadUrl(), Bytes(message_set.SerializeAsString())),
              Optional(std::string("[util.StatusProto] { code: 3 message: \"inner\" }")));
  // Bytes that do not parse as a message set give nothing rather than a partial text.
  EXPECT_EQ(PrintStatusPayload(MessageSetPayloadUrl(), Bytes("\xff")), std::nullopt);
}

TEST(StatusTextTest, ShowsPayloadsThenPlaces) {
  absl::Status status = MakeErrorSpaceStatus(PosixErrorSpace(), 2, "gone");
  // Has no printer of its own, so it is shown as raw text, with the unprintable byte escaped as
  // \x01 and the q left readable.
  status.SetPayload("raw", Bytes("\x01q"));
  AddSourceLocation(&status, SourceLocation(7, "first.cc"));
  AddSourceLocation(&status, SourceLocation(8, "second.cc"));

  // The payloads' order is the status's own.
  const std::string text = StatusToString(status);
  // absl::Status promises no order for its payloads, so the start, the two payloads and the end
  // are checked separately.
  EXPECT_TRUE(absl::StartsWith(text, "NOT_FOUND: gone [")) << text;
  EXPECT_THAT(text, HasSubstr(absl::StrCat(" [", ErrorSpacePayloadUrl(),
                                           "='util::PosixErrorSpace::", std::strerror(2), "']")));
  EXPECT_THAT(text, HasSubstr(" [raw='\\x01q']"));
  EXPECT_TRUE(absl::EndsWith(text, "']\n=== Source Location Trace: ===\nfirst.cc:7\nsecond.cc:8"))
      << text;
  // This mode drops the payloads and the places alike.
  EXPECT_EQ(StatusToString(status, absl::StatusToStringMode::kWithNoExtraData), "NOT_FOUND: gone");
  // The log library's own form shows the places through the installed printer.
  EXPECT_THAT(status.ToString(), HasSubstr("='first.cc:7, second.cc:8']"));

  EXPECT_EQ(StatusToString(absl::OkStatus()), "OK");
  // The colon and the space stay even when there is no message to follow them.
  EXPECT_EQ(StatusToString(absl::InvalidArgumentError("")), "INVALID_ARGUMENT: ");
}

TEST(StatusTextTest, ShowsTheStackOfStatusesMadeWhileTheFlagIsSet) {
  EXPECT_FALSE(absl::GetFlag(FLAGS_util_status_save_stack_trace));
  EXPECT_TRUE(StackTraceAddresses(MakeErrorSpaceStatus(PosixErrorSpace(), 2, "m")).empty());

  absl::SetFlag(&FLAGS_util_status_save_stack_trace, true);
  const absl::Status traced = MakeErrorSpaceStatus(PosixErrorSpace(), 2, "m");
  // Reset before the assertions, so that a failing ASSERT cannot leave the flag on for later
  // tests. The stack still shows below, because it was saved when the status was made.
  absl::SetFlag(&FLAGS_util_status_save_stack_trace, false);

  ASSERT_FALSE(StackTraceAddresses(traced).empty());
  const std::string text = StatusToString(traced);
  EXPECT_THAT(text, HasSubstr("\n== STACK ==\n    @ 0x"));
  // The stack has a section of its own and must not show up among the bracketed payloads as well.
  EXPECT_THAT(text, Not(HasSubstr("AbslStatusStackTracePayload")));
  // Rebuilding keeps the stack of the point of error.
  EXPECT_EQ(StackTraceAddresses(StatusWithNewMessage(traced, "new")), StackTraceAddresses(traced));
}

}  // namespace
}  // namespace util
