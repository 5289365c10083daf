/*
 * Wraps the one server thread object behind a mutex. Start and Restart create it through
 * StartLocked, while Stop and the destructor drop it through StopLocked. stopped_ is set by Stop
 * and never cleared, so any later Start or Restart leaves server_ empty.
 */
#include "service/phones/authserver.h"

#include "service/host/qxlogging.h"
#include "service/phones/ciscoauthserverthread.h"

namespace zentrana {

AuthenticationService::AuthenticationService() = default;

AuthenticationService::~AuthenticationService() {
    Stop();
}

void AuthenticationService::Start(const AuthenticationOptions& options) {
    std::lock_guard lock(mutex_);
    StartLocked(options);
}

void AuthenticationService::Restart(const AuthenticationOptions& options) {
    std::lock_guard lock(mutex_);
    StopLocked();
    StartLocked(options);
}

void AuthenticationService::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    StopLocked();
}

bool AuthenticationService::Running() const {
    std::lock_guard lock(mutex_);
    // ended() turns true once the thread has finished, for example after failing to listen, so
    // this is false while server_ is still set.
    return server_ && !server_->ended();
}

void AuthenticationService::StartLocked(const AuthenticationOptions& options) {
    // Restart has already dropped the old server by now. Switching to a nonzero mode therefore
    // shuts the server down.
    if (options.mode != 0 || stopped_) {
        return;
    }
    const int port = options.port;
    // A port of 0 is logged as the default; the thread maps 0 the same way.
    WriteLog("Starting authentication server on port: " +
             std::to_string(port == 0 ? kDefaultAuthenticationPort : port));
    server_ = TCiscoAuthServerThread::CreateIt(port, options.defaultCredential);
}

void AuthenticationService::StopLocked() {
    // Letting go of the server stops it and joins its thread, which closes the port.
    server_.reset();
}

}  // namespace zentrana
