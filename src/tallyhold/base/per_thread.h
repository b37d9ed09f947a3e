#pragma once

// Per-thread values with destructors that run when the thread exits: kPerThreadSlots slots, each
// with one process-wide destructor and one value per thread. Any thread may call; each touches
// only its own values.

#include <array>

namespace base {

inline constexpr int kPerThreadSlots = 64;

using PerThreadDestructor = void (*)(void* value);
using PerThreadDestructors = std::array<PerThreadDestructor, kPerThreadSlots>;
using PerThreadValues = std::array<void*, kPerThreadSlots>;

// Sets the destructor of slot `slot` for all threads. False for a slot out of range.
bool SetPerThreadDestructor(int slot, PerThreadDestructor destructor);

// The calling thread's value in `slot`: null until set, and for a slot out of range.
void* GetPerThreadValue(int slot);
// False, storing nothing, for a slot out of range.
bool SetPerThreadValue(int slot, void* value);

// A copy of the destructors, taken under their lock.
PerThreadDestructors CopyPerThreadDestructors();

// What thread exit does with `values`: passes over the slots in order, clearing each value that has
// a destructor and then calling the destructor with it. A destructor may set values again, so the
// passes repeat while one called a destructor, four passes at most; values set during the fourth
// are left.
void DestroyPerThreadValues(const PerThreadDestructors& destructors, PerThreadValues& values);

}  // namespace base
