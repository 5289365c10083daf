#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <asio/io_context.hpp>

#include "service/appserver/consolelistener.h"
#include "service/appserver/notificationqueue.h"
#include "service/axl/discoveryholder.h"
#include "service/commands/commandrouter.h"
#include "service/commands/testpages.h"
#include "service/host/settingsstore.h"
#include "service/phones/authserver.h"
#include "service/phones/interruptedpages.h"
#include "service/sip/sipextension.h"

namespace zentrana {

class TTorvaneAppServer;
class TDeviceManagerFunctions;
class TMainFunctions;

// The service run: start-up in its fixed order, the 50 ms service loop, the stop sequence.
class TZentranaApplicationService {
  public:
    // The settings outlive the service: console connections may still reach them after the stop.
    // events is the main thread's loop, which carries the SIP agents and the relay; it must run
    // until ServiceExecute has returned.
    TZentranaApplicationService(std::unique_ptr<ConsoleListener> listener, SettingsStore& settings,
                                asio::io_context& events);
    ~TZentranaApplicationService();

    // Returns when the service has stopped (after Terminate, or at once when the database
    // cannot be set up).
    // False when the service could not start (its database, say); the process then ends with a
    // failure status, so that systemd restarts it and an administrator sees it.
    bool ServiceExecute();
    // Asks the service loop to end; callable from any thread.
    void Terminate();

  private:
    bool StartServices();
    void RunServiceLoop();
    void StopServices();
    void RegisterCommandObjects();
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

    std::unique_ptr<ConsoleListener> listener_;
    SettingsStore& settings_;
    asio::io_context& events_;
    CommandRouter router_;
    // Stopped by the stop sequence but kept, like the command objects that reach them, until
    // the console connections are gone. Discovery's callback appends to the notifications.
    NotificationQueue notifications_;
    AuthenticationService authentication_;
    DiscoveryHolder discovery_;
    TestPages testPages_;
    InterruptedPages interruptedPages_;
    std::unique_ptr<TSIPManager> sipManager_;
    // Lives until the process ends: console connections may still reach it after the stop.
    std::unique_ptr<TMainFunctions> mainFunctions_;
    std::unique_ptr<TDeviceManagerFunctions> deviceManager_;
    std::unique_ptr<TTorvaneAppServer> appServer_;

    std::atomic<bool> terminated_{false};
    std::mutex loopMutex_;
    std::condition_variable loopWake_;
};

}  // namespace zentrana
