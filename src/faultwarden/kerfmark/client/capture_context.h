#pragma once

#include <windows.h>

namespace kerfmark {

// Fills `*context` with the caller's processor state at the call, as an exception would have it:
// the general and segment registers, the flags, MXCSR and the FXSAVE image; Rip is the instruction
// after the call and Rsp the caller's stack pointer once the call has returned. ContextFlags is
// CONTEXT_AMD64 | CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_SEGMENTS | CONTEXT_FLOATING_POINT.
// Changes no register or flag of the caller. Allocates nothing and may run on a crashing thread.
extern "C" void CaptureContext(CONTEXT* context);

}  // namespace kerfmark
