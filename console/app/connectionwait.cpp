/*
 * Polls the response client's flags every kConnectionCheck on the calling thread until a
 * connection, a refusal or a deadline. WaitForConnection repeats one timed wait after another,
 * with a warning between them, and AccountRefused then waits for the greeting.
 */
#include "console/app/connectionwait.h"

#include <thread>

namespace zentrana::console {

namespace {

bool ConnectedWithin(const TQXAppServerResponseClient& client, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // A refusal also ends the wait with true, so WaitForConnection returns and AccountRefused can
    // report it.
    while (!client.connected() && !client.authorizationfailed()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kConnectionCheck);
    }
    return true;
}

}  // namespace

bool AccountRefused(const TQXAppServerResponseClient& client) {
    const auto deadline = std::chrono::steady_clock::now() + kConnectionWait;
    while (!client.greeted() && !client.authorizationfailed() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kConnectionCheck);
    }
    // A timeout with neither greeting nor refusal gives false, so start-up carries on.
    return client.authorizationfailed();
}

void WaitForConnection(const TQXAppServerResponseClient& client,
                       const std::function<void()>& warn) {
    while (!ConnectedWithin(client, kConnectionWait)) {
        warn();
    }
}

}  // namespace zentrana::console
