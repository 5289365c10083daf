#include "service/phones/authserver.h"

#include <memory>
#include <mutex>

#include "service/host/qxlogging.h"
#include "service/phones/ciscoauthserverthread.h"

namespace zentrana {

namespace {
std::mutex serverLock;
std::shared_ptr<TCiscoAuthServerThread> server;
}  // namespace

void StartAuthenticationServer(const AuthenticationOptions& options) {
    if (options.mode != 0) {
        return;
    }
    const int port = options.port;
    WriteLog("Starting authentication server on port: " +
             std::to_string(port == 0 ? kDefaultAuthenticationPort : port));
    std::lock_guard lock(serverLock);
    server = TCiscoAuthServerThread::CreateIt(port, options.defaultCredential);
}

void StopAuthenticationServer() {
    std::shared_ptr<TCiscoAuthServerThread> stopping;
    {
        std::lock_guard lock(serverLock);
        stopping.swap(server);
    }
    // Letting go of the server stops it and joins its thread, which closes the port.
    stopping.reset();
}

bool AuthenticationServerRunning() {
    std::lock_guard lock(serverLock);
    return server && !server->ended();
}

}  // namespace zentrana
