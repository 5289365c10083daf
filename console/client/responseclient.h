#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "console/client/consolelog.h"
#include "console/client/messagelist.h"

namespace zentrana::console {

// The console's one connection to the service. A reader thread owns the connection: it
// re-establishes it whenever it is down (about every 500 ms), reads every frame the service
// sends and queues replies and notifications in qxlist(). The user-interface thread sends.
class TQXAppServerResponseClient {
  public:
    // One connection attempt on the calling thread (a failure only sets connectfailed), then
    // starts the reader thread, which the destructor stops and joins.
    TQXAppServerResponseClient(std::string host, unsigned short port, ConsoleLog& log);
    ~TQXAppServerResponseClient();
    TQXAppServerResponseClient(const TQXAppServerResponseClient&) = delete;
    TQXAppServerResponseClient& operator=(const TQXAppServerResponseClient&) = delete;

    // Writes one frame (the text in Windows-1252, its length in front) on the calling thread.
    // A failure drops the connection, which the reader then re-establishes, and logs
    // "Unable to send command: " and the text.
    void SendXMLCommand(std::string_view utf8Text);

    bool connected() const { return connected_.load(std::memory_order_acquire); }
    // Set by the first failed connection attempt; never cleared.
    bool connectfailed() const { return connectFailed_.load(std::memory_order_acquire); }
    // Set when the service's greeting says AUTHORIZED false: this account may not manage it.
    bool authorizationfailed() const {
        return authorizationFailed_.load(std::memory_order_acquire);
    }
    // Set once the service's greeting has arrived, whatever it says.
    bool greeted() const { return greeted_.load(std::memory_order_acquire); }
    // The account the service refused (empty when it named none); set before
    // authorizationfailed() turns true.
    std::string refusedaccount() const;
    // The reader drops the connection and connects again on its next pass.
    void RequestReconnect();

    TQXMessageList& qxlist() { return qxlist_; }

  private:
    void Run(std::stop_token stop);
    bool Connect();
    void Disconnect();
    void ReadOneMessage(std::stop_token stop);
    void Classify(std::string text);
    void SleepFor(std::stop_token stop, std::chrono::milliseconds time);

    const std::string host_;
    const unsigned short port_;
    ConsoleLog& log_;
    TQXMessageList qxlist_;

    // Held while the connection is opened, closed or written to, so that a send never meets a
    // reconnect halfway. Only the reader thread opens and closes; it reads without the lock.
    std::mutex connectionMutex_;
    int socket_ = -1;

    std::atomic<bool> connected_{false};
    std::atomic<bool> connectFailed_{false};
    std::atomic<bool> authorizationFailed_{false};
    std::atomic<bool> greeted_{false};
    mutable std::mutex refusedMutex_;
    std::string refusedAccount_;
    std::atomic<bool> reconnect_{false};
    std::mutex sleepMutex_;
    std::condition_variable_any wake_;

    std::jthread reader_;  // last: stopped and joined before the members above go
};

}  // namespace zentrana::console
