#pragma once

#include <asio/io_context.hpp>

namespace zentrana {

// The event loop that carries every phone command of the service. A page starts hundreds of
// phones at once; non-blocking connects on a shared loop reach them all within
// milliseconds, where a thread per phone would spend most of that time creating threads. Each
// command runs on a strand of its own, so the loop may get more threads without other changes.
// Started on first use and kept for the life of the process, so that a command created while
// the service shuts down never finds it gone.
asio::io_context& PhoneCommandContext();

}  // namespace zentrana
