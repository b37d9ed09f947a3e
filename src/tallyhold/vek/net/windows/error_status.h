#pragma once

#include <cstdint>

#include "vek/net/response_info.h"

namespace vek::net {

// The status of a transfer that WinINet or Windows failed with `error` (from GetLastError): 0 is a
// success, 12017 a cancellation, and any other code a failure described by a kind and the code,
// as in "Status_ConnectFailed: 12029".
RequestStatus StatusForError(uint32_t error);

}  // namespace vek::net
