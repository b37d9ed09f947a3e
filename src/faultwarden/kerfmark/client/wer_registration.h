#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace kerfmark {

// Packed, yet the CONTEXT inside needs 16-byte alignment: its offset is a multiple of 16, and the
// one record of the process is placed at a 16-byte aligned address.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wpacked-not-aligned"
#endif
#pragma pack(push, 1)

// The record that Windows Error Reporting hands back to our module's callback, in its own process,
// when a registered process crashes. The callback reads it from the crashed process, fills in the
// exception, and asks the handler for a dump through the two events; so both processes, running
// the same library, depend on every byte. All addresses are in the registered process.
struct WerRegistration {
  static constexpr int32_t kVersion = 1;

  int32_t version;
  // The process's dump-without-crash events: the only storage of those two handles.
  HANDLE dump_without_crashing;
  HANDLE dump_completed;
  // 1 while a dump without crash is outstanding, so that the callback waits for it first.
  volatile uint8_t in_dump_without_crashing;
  uint64_t non_crash_exception_information;  // The non-crash ExceptionPointersRecord.
  EXCEPTION_POINTERS exception_pointers;     // Point to the two fields below.
  EXCEPTION_RECORD exception;
  uint8_t unused[11];
  CONTEXT context;
};

#pragma pack(pop)
#pragma GCC diagnostic pop

static_assert(sizeof(WerRegistration) == 1440);
static_assert(offsetof(WerRegistration, dump_without_crashing) == 4);
static_assert(offsetof(WerRegistration, dump_completed) == 12);
static_assert(offsetof(WerRegistration, in_dump_without_crashing) == 20);
static_assert(offsetof(WerRegistration, non_crash_exception_information) == 21);
static_assert(offsetof(WerRegistration, exception_pointers) == 29);
static_assert(offsetof(WerRegistration, exception_pointers.ContextRecord) == 37);
static_assert(offsetof(WerRegistration, exception) == 45);
static_assert(offsetof(WerRegistration, unused) == 197);
static_assert(offsetof(WerRegistration, context) == 208);
static_assert(offsetof(WerRegistration, context) % 16 == 0);

}  // namespace kerfmark
