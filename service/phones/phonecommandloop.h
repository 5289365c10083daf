#pragma once

#include <asio/io_context.hpp>

namespace zentrana {

// The event loop that carries every phone command of the service. A page starts hundreds of
// phones at once; non-blocking connects on a shared loop reach them all within
// milliseconds, where a thread per phone would spend most of that time creating threads. Each
// command runs on a strand of its own, so the loop may get more threads without other changes.
// Started on first use.
asio::io_context& PhoneCommandContext();

// Lets the loop finish the commands under way and joins its threads. The service calls it once
// every page has ended, so that no command is created afterwards.
void StopPhoneCommandLoop();

}  // namespace zentrana
