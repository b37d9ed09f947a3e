/*
 * Pins the type, code and description that StatusForError gives for codes of each kind.
 */
#include "vek/net/windows/error_status.h"

#include "gtest/gtest.h"

namespace vek::net {
namespace {

// The types and codes stand as bare numbers, so renumbering the enums in RequestStatus fails here
// too. 12175 is in neither table and shows the fallback, while 6 and 12167, and 12003 and 12171,
// are the first and last entries of their tables.
TEST(ErrorStatusTest, TellsSuccessCancellationAndTheKindOfFailure) {
  const struct {
    uint32_t error;
    int32_t type, code;
    std::string_view description;
  } kCases[] = {
      {0, 1, 200, ""},
      {12017, 0, 1, ""},
      {12029, 0, 2, "Status_ConnectFailed: 12029"},
      {12007, 0, 2, "Status_ConnectFailed: 12007"},
      {2, 0, 2, "Status_ConnectFailed: 2"},
      {6, 0, 2, "Status_Inval: 6"},
      {12167, 0, 2, "Status_Inval: 12167"},
      {122, 0, 2, "Status_URLTooLong: 122"},
      {12003, 0, 2, "Status_ConnectFailed or Status_Inval: 12003"},
      {12171, 0, 2, "Status_ConnectFailed or Status_Inval: 12171"},
      {12175, 0, 2, "Status_ConnectFailed: 12175"},
  };
  for (const auto& [error, type, code, description] : kCases) {
    const RequestStatus status = StatusForError(error);
    EXPECT_EQ(status.type, type) << error;
    EXPECT_EQ(status.code, code) << error;
    EXPECT_EQ(status.description, description) << error;
  }
}

}  // namespace
}  // namespace vek::net
