#include "logging/delegate/serialized_message.h"

#include "google/protobuf/message_lite.h"

namespace tesselwick::logging::delegate {

bool ParseSerialized(const void* data, int size, google::protobuf::MessageLite& message) {
  message.Clear();
  if (size < 0 || (data == nullptr && size > 0)) return false;
  // A full parse would log an ERROR line of the protobuf library's own about a missing required
  // field; the callers say in their own words what they refused.
  const bool parsed =
      size == 0 ? message.ParsePartialFromArray("", 0) : message.ParsePartialFromArray(data, size);
  return parsed && message.IsInitialized();
}

}  // namespace tesselwick::logging::delegate
