#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "console/client/consolelog.h"
#include "console/client/responseclient.h"

namespace zentrana::console {

// What an exchange returns when no reply came in time; every window reads it as a reply
// without error.
inline constexpr std::string_view kNoResponseReply = "<STATUS OSTATUS=\"0\"></STATUS>";
// How long an exchange waits for its reply.
inline constexpr std::chrono::milliseconds kReplyWait{4500};

// Sends the command, then waits up to wait for the oldest queued reply with the same object and
// command names and takes it off the queue. Without one it logs "No response from server: " and
// the command and returns kNoResponseReply; a reply that comes later stays queued.
std::string SendCommand(TQXAppServerResponseClient& client, ConsoleLog& log,
                        std::string_view command, std::chrono::milliseconds wait = kReplyWait);

}  // namespace zentrana::console
