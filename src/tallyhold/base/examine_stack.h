#pragma once

#include <string>

namespace base {

// Receives one line of a stack dump at a time, each ending in a newline. It may be called where
// allocating is unsafe, so it must not allocate.
using StackLineWriter = void(const char* line, void* argument);

// Hands the calling thread's stack to `writer`, one frame a line ("    @ " and the address, then
// two blanks and the symbol when the flag symbolize_stacktrace is set), after skipping
// `frames_to_skip` frames above the caller's and stopping at dump_stack_frames_limit frames.
// Any thread may call.
void DumpStackTrace(int frames_to_skip, StackLineWriter* writer, void* argument);

// "Stack trace:", a newline, then the caller's frames as DumpStackTrace writes them.
std::string CurrentStackTrace();

// A StackLineWriter that writes to the standard error stream without allocating.
void WriteToStandardError(const char* line, void* unused);

}  // namespace base
