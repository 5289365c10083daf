#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/appserver/commandrouter.h"
#include "service/appserver/consolelistener.h"
#include "service/appserver/notificationqueue.h"

namespace zentrana {

inline constexpr unsigned short kAppServerPort = 18350;
// Consoles are few; more connections than this at once can only be a runaway or hostile client.
inline constexpr std::size_t kMaxConsoleConnections = 64;

struct TAppClientRec;

// The TCP server for consoles: one thread per connection (at most kMaxConsoleConnections), the
// welcome frame first, then one reply per request that is XML with the QXAPPCLIENT root. Only
// connections from 127.0.0.1 are served; the most recent one receives the notifications.
class TTorvaneAppServer {
  public:
    TTorvaneAppServer(const CommandRouter& router, NotificationQueue& queue);
    // Stops accepting, closes every connection and waits for their threads.
    ~TTorvaneAppServer();
    TTorvaneAppServer(const TTorvaneAppServer&) = delete;
    TTorvaneAppServer& operator=(const TTorvaneAppServer&) = delete;

    // Starts accepting on a listener that is already listening.
    void InitServer(std::unique_ptr<ConsoleListener> listener);
    unsigned short Port() const;

    void SendClientNotification(std::string xml);
    // Called by the service loop: sends every queued notification, newest first.
    void SendQueuedNotifications();

    // Connections that receive notifications.
    std::size_t NotificationClientCount() const;

  private:
    struct Shared;

    void AcceptLoop();
    static void ServeConnection(std::shared_ptr<Shared> shared, std::shared_ptr<TAppClientRec> rec);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<ConsoleListener> listener_;
    std::thread acceptThread_;
};

}  // namespace zentrana
