#pragma once

namespace vek::port {

// Keeps the module (the DLL or program) that holds this code loaded until the process ends, so
// that a host that unloads it cannot take the code away from under a thread of ours. Called before
// a thread that runs this code starts. Any thread may call it, as often as it likes. Each system
// has its file.
void PinThisModule();

}  // namespace vek::port
