#include "logging/delegate/serialized_message.h"

#include "google/protobuf/message_lite.h"

namespace tesselwick::logging::delegate {

bool ParseSerialized(const void* data, int size, google::protobuf::MessageLite& message) {
  message.Clear();
  if (size < 0 || (data == nullptr && size > 0)) return false;
  if (size == 0) return message.ParseFromArray("", 0);
  return message.ParseFromArray(data, size);
}

}  // namespace tesselwick::logging::delegate
