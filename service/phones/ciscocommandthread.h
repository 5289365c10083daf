#pragma once

#include <array>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "service/phones/executerequest.h"
#include "service/phones/phoneanswer.h"

namespace zentrana {

// One Execute command to one phone: connect (1000 ms at most), write the request, then read
// the phone's answer for up to 2 s (less once the service is stopping) and disconnect. finished()
// follows the write, so nobody waits for the answer; outcome() tells what the phone made of the
// command once it is known. The attempt runs on the shared phone command loop, so any number of
// commands go out at once and an unreachable phone holds up nobody.
//
// Owner protocol: read commandsent(), finished(), commandfailed() and outcome() until
// SetStopped(), which is the owner's last touch. finished() seen true means commandfailed() is
// final. A released command still reads its answer and closes its connection on its own.
class TCiscoCommandThread : public std::enable_shared_from_this<TCiscoCommandThread> {
  public:
    static constexpr std::chrono::milliseconds kConnectTimeout{1000};
    static constexpr std::chrono::milliseconds kAnswerTimeout{2000};
    // How often a command waiting for an answer looks whether the service is stopping.
    static constexpr std::chrono::milliseconds kAnswerPoll{50};

    // Called once on the phone command loop when the outcome is known, whether or not the owner
    // has released the command; it must hold whatever it uses and return quickly.
    using OutcomeCallback = std::function<void(const PhoneOutcome&)>;

    // A phone without a user name or password of its own gets defaultCredential. phonePort
    // exists for tests; the service always talks to port 80.
    static std::shared_ptr<TCiscoCommandThread> CreateStart(
        const std::string& ciscoip, const std::string& multicastaddress, int multicastport,
        int volume, const std::string& username, const std::string& password,
        const PhoneCredential& defaultCredential, int phonePort = kPhoneExecutePort,
        OutcomeCallback onOutcome = {});
    static std::shared_ptr<TCiscoCommandThread> CreateStop(const std::string& ciscoip,
                                                           const std::string& username,
                                                           const std::string& password,
                                                           const PhoneCredential& defaultCredential,
                                                           int phonePort = kPhoneExecutePort,
                                                           OutcomeCallback onOutcome = {});

    TCiscoCommandThread(const TCiscoCommandThread&) = delete;
    TCiscoCommandThread& operator=(const TCiscoCommandThread&) = delete;

    // Releases the command; an attempt under way still completes.
    void SetStopped() { lstopped_.store(true, std::memory_order_release); }
    void Terminate() { SetStopped(); }
    bool stopped() const { return lstopped_.load(std::memory_order_acquire); }

    // The connection attempt has begun.
    bool commandsent() const { return lcommandsent_.load(std::memory_order_acquire); }
    // No connection to the phone was made.
    bool commandfailed() const { return lcommandfailed_.load(std::memory_order_acquire); }
    // The attempt is over, delivered or not.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // What became of the command: empty until the answer was read, the 2 s ran out or the
    // attempt failed.
    std::optional<PhoneOutcome> outcome() const;

  private:
    TCiscoCommandThread(std::string ciscoip, std::string executeObject,
                        const PhoneCredential& credential, int phonePort,
                        OutcomeCallback onOutcome);
    void Start();

    void Execute();
    void ConnectTo(const asio::ip::tcp::endpoint& endpoint);
    std::error_code PendingSocketError();
    void StartConnectTimer();
    void CancelConnectTimer();
    void Resolve();
    void ConnectToAny(const asio::ip::tcp::resolver::results_type& endpoints);
    void OnConnected(const std::error_code& error);
    void OnWritten(const std::error_code& error);
    void OnTimeout(const std::error_code& error);
    void FailConnection(const std::string& errorText);
    void Finish();
    void ReadAnswer();
    void OnAnswerRead(const std::error_code& error, std::size_t size);
    void WaitForAnswer();
    void OnAnswerTimeout(const std::error_code& error);
    void Conclude(PhoneOutcome outcome);

    const std::string lciscoip_;
    const int lport_;
    const std::string lrequest_;
    const OutcomeCallback onOutcome_;

    std::atomic<bool> lstopped_{false};
    std::atomic<bool> lcommandsent_{false};
    std::atomic<bool> lcommandfailed_{false};
    std::atomic<bool> finished_{false};
    // Written once on the strand before answered_ is set; read by others only after it.
    PhoneOutcome outcome_;
    std::atomic<bool> answered_{false};

    // Used on the strand only.
    asio::strand<asio::io_context::executor_type> strand_;
    asio::ip::tcp::socket socket_;
    asio::ip::tcp::resolver resolver_;
    asio::steady_timer timer_;
    bool timerRunning_ = false;
    bool attemptOver_ = false;
    asio::steady_timer answerTimer_;
    std::chrono::steady_clock::time_point answerDeadline_;
    std::array<char, 2048> readBuffer_{};
    std::string answer_;
    bool concluded_ = false;
};

}  // namespace zentrana
