#pragma once

#include <windows.h>

#include <span>
#include <string>

#include "kerfmark/client/registration_protocol.h"

namespace kerfmark {

// One request and its reply over the handler's pipe, on a connection of its own; any thread. True
// only when a reply of exactly 12 bytes arrived. With `servers`, the request goes only to a pipe
// end that one of those processes serves: another process may serve an instance of the same name.
// The whole exchange, waits for a free pipe instance included, is bounded by the pipe time limit,
// so a handler that is alive but silent cannot hold the caller. Every failure is logged once.
bool SendToCrashHandlerServer(const std::wstring& pipe_name, const ClientToServerMessage& message,
                              ServerToClientMessage* response, std::span<const DWORD> servers = {});

}  // namespace kerfmark
