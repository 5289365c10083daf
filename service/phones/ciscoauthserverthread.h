#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace zentrana {

inline constexpr int kDefaultAuthenticationPort = 8104;

// The HTTP server behind the phones' authentication URL. It answers "AUTHORIZED" to a request
// whose UserID and Password (query string or form body) are a credential that this service uses
// to command phones, and "UN-AUTHORIZED" to anything else. Every connection is served on the
// thread's one event loop, each closed after its reply or after a short read time-out.
class TCiscoAuthServerThread : public std::enable_shared_from_this<TCiscoAuthServerThread> {
  public:
    // Starts listening on port (8104 for 0) on a thread of its own.
    static std::shared_ptr<TCiscoAuthServerThread> CreateIt(int port);

    // Stop serving; the thread ends once it is also told to terminate.
    void SetStopped();
    void Terminate();
    // The server no longer listens.
    bool finished() const { return lfinished_.load(std::memory_order_acquire); }
    // The thread has ended (also when the port could not be opened).
    bool ended() const { return lended_.load(std::memory_order_acquire); }
    int port() const { return lport_; }

    // Waits until the thread has ended or the timeout passed; true when it ended.
    bool WaitEnded(std::chrono::milliseconds timeout);

  private:
    explicit TCiscoAuthServerThread(int port);
    void Execute();
    // Listens and serves until told to stop; false when the port could not be opened.
    bool Serve();
    bool StopRequested() const;
    void WaitFor(const std::atomic<bool>& flag);

    const int lport_;
    std::atomic<bool> lstopped_{false};
    std::atomic<bool> lterminated_{false};
    std::atomic<bool> lfinished_{false};
    std::atomic<bool> lended_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
};

}  // namespace zentrana
