#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "service/phones/executerequest.h"

namespace zentrana {

inline constexpr int kDefaultAuthenticationPort = 8104;

// The HTTP server behind the phones' authentication URL, on a thread that it owns. It answers
// "AUTHORIZED" to a request whose UserID and Password (query string or form body) are a
// credential that this service uses to command phones (a stored phone's, or the default phone
// credential it was given), and "UN-AUTHORIZED" to anything else.
// Every connection is served on the thread's one event loop, each closed after its reply or
// after a short read time-out. Dropping the last reference stops it and joins the thread.
class TCiscoAuthServerThread {
  public:
    // Starts listening on port (8104 for 0) on a thread of its own.
    static std::shared_ptr<TCiscoAuthServerThread> CreateIt(int port,
                                                            PhoneCredential defaultCredential);

    TCiscoAuthServerThread(const TCiscoAuthServerThread&) = delete;
    TCiscoAuthServerThread& operator=(const TCiscoAuthServerThread&) = delete;

    // Stops serving and ends the thread; Terminate is the same request.
    void SetStopped() { worker_.request_stop(); }
    void Terminate() { SetStopped(); }
    // The server no longer listens.
    bool finished() const { return lfinished_.load(std::memory_order_acquire); }
    // The thread has ended (also when the port could not be opened).
    bool ended() const { return lended_.load(std::memory_order_acquire); }
    int port() const { return lport_; }

    // Waits until the thread has ended or the timeout passed; true when it ended.
    bool WaitEnded(std::chrono::milliseconds timeout);

  private:
    TCiscoAuthServerThread(int port, PhoneCredential defaultCredential);
    void Execute(const std::stop_token& stop);
    // Listens and serves until told to stop; false when the port could not be opened.
    bool Serve(const std::stop_token& stop);

    const int lport_;
    const PhoneCredential ldefaultcredential_;
    std::atomic<bool> lfinished_{false};
    std::atomic<bool> lended_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    // Last, so that it is joined before anything the worker uses goes away.
    std::jthread worker_;
};

}  // namespace zentrana
