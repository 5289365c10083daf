#pragma once

#include <memory>
#include <mutex>

#include "service/phones/executerequest.h"

namespace zentrana {

class TCiscoAuthServerThread;

// The settings the server runs with.
struct AuthenticationOptions {
    int mode = 0;  // 0: the service answers the phones itself
    int port = 0;  // 0: 8104
    PhoneCredential defaultCredential;
};

// The service's one authentication server, started by the service, moved by the authentication
// options command, and stopped for good by the stop sequence. A console may still change the
// options after that; the server then stays down.
class AuthenticationService {
  public:
    AuthenticationService();
    ~AuthenticationService();
    AuthenticationService(const AuthenticationService&) = delete;
    AuthenticationService& operator=(const AuthenticationService&) = delete;

    // Starts the server on the port when the mode is 0, with its log line; does nothing
    // otherwise.
    void Start(const AuthenticationOptions& options);
    // Stops the running server, so that its port is free again, and starts one with the options.
    void Restart(const AuthenticationOptions& options);
    // Stops the server for good; returns once its thread has ended and its port is closed.
    void Stop();
    // A server thread is listening or starting.
    bool Running() const;

  private:
    void StartLocked(const AuthenticationOptions& options);
    void StopLocked();

    // Held across a whole start or stop, so that a restart never meets a half-stopped server.
    mutable std::mutex mutex_;
    std::shared_ptr<TCiscoAuthServerThread> server_;
    bool stopped_ = false;
};

}  // namespace zentrana
