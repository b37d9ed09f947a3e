#include "kerfmark/client/registration_protocol.h"

#include <cstdint>

namespace kerfmark {

ClientToServerMessage PingRequest() {
  return {.type = ClientToServerMessage::kPing, .registration = {}};
}

ClientToServerMessage RegistrationRequest(uint32_t process_id, uint64_t crash_exception_information,
                                          uint64_t non_crash_exception_information,
                                          uint64_t critical_section_address) {
  return {.type = ClientToServerMessage::kRegister,
          .registration = {
              .version = kRegistrationVersion,
              .client_process_id = process_id,
              .crash_exception_information = crash_exception_information,
              .non_crash_exception_information = non_crash_exception_information,
              .critical_section_address = critical_section_address,
          }};
}

intptr_t HandleValueFromWire(uint32_t value) { return static_cast<int32_t>(value); }

}  // namespace kerfmark
