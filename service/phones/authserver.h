#pragma once

#include "service/phones/executerequest.h"

namespace zentrana {

// The one authentication server of the service, started and stopped by the service and by the
// authentication options command.

// The settings the server runs with.
struct AuthenticationOptions {
    int mode = 0;  // 0: the service answers the phones itself
    int port = 0;  // 0: 8104
    PhoneCredential defaultCredential;
};

// Starts the server on the port when the mode is 0, with its log line; does nothing otherwise.
void StartAuthenticationServer(const AuthenticationOptions& options);
// Stops the running server; returns once its thread has ended and its port is closed.
void StopAuthenticationServer();
// A server thread is listening or starting.
bool AuthenticationServerRunning();

}  // namespace zentrana
