#pragma once

#include <cstddef>
#include <cstdint>

// What a client and the crash handler say to each other over the handler's named pipe, and the
// record through which the handler finds a client's exception. Each connection carries one request
// and one reply. All layouts are little-endian and packed; the handler depends on every byte.

namespace kerfmark {

#pragma pack(push, 1)

// A client's exception, as the handler finds it by reading the client's memory.
struct ExceptionPointersRecord {
  uint64_t exception_pointers;  // An EXCEPTION_POINTERS in the client.
  uint32_t thread_id;           // The thread that raised the exception or asked for the dump.
};

// What a handler needs to serve a client that it did not start. Addresses are in the client.
struct RegisterPayload {
  uint32_t version;
  uint32_t client_process_id;
  uint64_t crash_exception_information;      // An ExceptionPointersRecord.
  uint64_t non_crash_exception_information;  // An ExceptionPointersRecord.
  uint64_t critical_section_address;         // A critical section with debug information.
};

struct ClientToServerMessage {
  enum Type : uint32_t {
    kRegister = 0,
    kPing = 2,
  };

  Type type;
  RegisterPayload registration;  // Zero for a ping.
};

// The handler's events, as handle values of the client's own process.
struct ServerToClientMessage {
  uint32_t request_crash_dump_event;
  uint32_t request_non_crash_dump_event;
  uint32_t non_crash_dump_completed_event;
};

#pragma pack(pop)

static_assert(sizeof(ExceptionPointersRecord) == 12);
static_assert(offsetof(ExceptionPointersRecord, thread_id) == 8);
static_assert(sizeof(RegisterPayload) == 32);
static_assert(sizeof(ClientToServerMessage) == 36);
static_assert(offsetof(ClientToServerMessage, registration) == 4);
static_assert(offsetof(ClientToServerMessage, registration.client_process_id) == 8);
static_assert(offsetof(ClientToServerMessage, registration.crash_exception_information) == 12);
static_assert(offsetof(ClientToServerMessage, registration.non_crash_exception_information) == 20);
static_assert(offsetof(ClientToServerMessage, registration.critical_section_address) == 28);
static_assert(sizeof(ServerToClientMessage) == 12);
static_assert(offsetof(ServerToClientMessage, request_non_crash_dump_event) == 4);
static_assert(offsetof(ServerToClientMessage, non_crash_dump_completed_event) == 8);

inline constexpr uint32_t kRegistrationVersion = 1;

// A ping: type 2 and 32 zero bytes.
ClientToServerMessage PingRequest();

// A registration of the client `process_id` with the addresses of its records.
ClientToServerMessage RegistrationRequest(uint32_t process_id, uint64_t crash_exception_information,
                                          uint64_t non_crash_exception_information,
                                          uint64_t critical_section_address);

// Handles travel as their low 32 bits; the kernel's handles all equal the sign extension of those.
intptr_t HandleValueFromWire(uint32_t value);

}  // namespace kerfmark
