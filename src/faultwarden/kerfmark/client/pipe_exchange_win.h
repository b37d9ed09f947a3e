#pragma once

#include <string>

#include "kerfmark/client/registration_protocol.h"

namespace kerfmark {

// One request and its reply over the handler's pipe, on a connection of its own; any thread. True
// only when a reply of exactly 12 bytes arrived. The whole exchange, waits for a free pipe instance
// included, is bounded by the pipe time limit, so a handler that is alive but silent cannot hold
// the caller. Every failure is logged once.
bool SendToCrashHandlerServer(const std::wstring& pipe_name, const ClientToServerMessage& message,
                              ServerToClientMessage* response);

}  // namespace kerfmark
