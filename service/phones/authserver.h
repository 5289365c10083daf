#pragma once

#include <chrono>

namespace zentrana {

// The one authentication server of the service, started and stopped by the service and by the
// authentication options command.

// Starts the server on AuthenticationPort (8104 for 0) when AuthenticationMode is 0, with its log
// line; does nothing otherwise.
void StartAuthenticationServer();
// Tells the running server to stop and end. With a wait, returns once its port is closed (or
// the wait passed).
void StopAuthenticationServer(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
// A server thread is listening or starting.
bool AuthenticationServerRunning();

}  // namespace zentrana
