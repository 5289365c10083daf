#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "service/appserver/consoleaccess.h"
#include "service/appserver/consolelistener.h"
#include "service/appserver/notificationqueue.h"
#include "service/commands/commandrouter.h"

namespace zentrana {

inline constexpr unsigned short kAppServerPort = 18350;
// Consoles are few; more connections than this at once can only be a runaway or hostile client.
inline constexpr std::size_t kMaxConsoleConnections = 64;

struct TAppClientRec;

// The TCP server for consoles: one thread per connection (at most kMaxConsoleConnections), owned
// by the server, the welcome frame first, then one reply per request that is XML with the
// QXAPPCLIENT root. Only connections from 127.0.0.1 opened by an account that access allows are
// served; any other account gets a welcome that says so and is disconnected. Every served
// connection receives the notifications. The thread of a connection that has ended is joined when
// the next connection is accepted, or by the destructor.
class TTorvaneAppServer {
  public:
    // Serves root, the service's own account and the members of the group zentrana.
    TTorvaneAppServer(const CommandRouter& router, NotificationQueue& queue);
    TTorvaneAppServer(const CommandRouter& router, NotificationQueue& queue, ConsoleAccess access);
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
    // Takes the connection and starts its thread; false when the cap is reached.
    bool AddConnection(std::shared_ptr<TAppClientRec> rec);
    // Joins the threads of the connections that have ended.
    void ReapEndedConnections();
    void StopConnections();
    static void ServeConnection(Shared& shared, std::shared_ptr<TAppClientRec> rec,
                                std::uint64_t id, const std::stop_token& stop);

    std::unique_ptr<Shared> shared_;
    std::unique_ptr<ConsoleListener> listener_;
    std::thread acceptThread_;
};

}  // namespace zentrana
