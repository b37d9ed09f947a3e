#pragma once

#include "google/protobuf/message_lite.h"

namespace tesselwick::logging::delegate {

// Parses `size` bytes at `data` into `message`, which is cleared first. A negative size, or a null
// pointer with bytes to read, fails without reading; a null pointer with size 0 is the empty
// message. Bytes that are malformed or lack a required field fail too, and nothing is logged.
bool ParseSerialized(const void* data, int size, google::protobuf::MessageLite& message);

}  // namespace tesselwick::logging::delegate
