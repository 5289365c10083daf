#pragma once

namespace zentrana {

// The one authentication server of the service, started and stopped by the service and by the
// authentication options command.

// Starts the server on AuthenticationPort (8104 for 0) when AuthenticationMode is 0, with its log
// line; does nothing otherwise.
void StartAuthenticationServer();
// Stops the running server; returns once its thread has ended and its port is closed.
void StopAuthenticationServer();
// A server thread is listening or starting.
bool AuthenticationServerRunning();

}  // namespace zentrana
