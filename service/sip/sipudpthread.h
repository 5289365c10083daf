#pragma once

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "service/host/settingsstore.h"
#include "service/sip/sipagentservices.h"
#include "service/sip/sipmessage.h"
#include "service/sip/siptexts.h"

namespace zentrana {

// Who one user agent is and whom it registers with.
struct SipAgentConfig {
    // The SIP server: registrar and peer of every exchange.
    std::string host;
    int port = 5060;
    // The extension (user part of every URI the agent writes) and its digest password.
    std::string userid;
    std::string password;
    // The service's own address and the agent's UDP port.
    std::string clienthost;
    int clientport = 0;
    // The paging group of the extension; -1: the caller chooses one by its keys.
    int sipzoneid = -1;
    // The extension's index in the manager's list.
    int threadnum = 0;
    bool playconnectsoundfile = false;
    std::string connectsoundfile;
    // Carried for the console; the messages do not use it.
    std::string sipdomain;
};

// The collaborators of an agent.
struct SipAgentHooks {
    RelayFactory relays;
    ConnectSoundFactory sounds;
    AllowedExtensionsReader allowed;
};

// The user agent of one local SIP extension: registers the extension with the SIP server and
// keeps the registration alive, answers the server's requests, and turns a call from an allowed
// caller into a live page through a relay, which the caller's BYE stops.
//
// Everything an agent does runs on the event loop it is given: a datagram is handled as it
// arrives, and a pass every 50 ms sends the first REGISTER, the refreshes and retries, and
// releases a connect-sound sender that is done. CreateIt, SetStopped and the destructor are
// called on the loop's thread; the flags may be read from anywhere.
class TSIPUDPThread : public std::enable_shared_from_this<TSIPUDPThread> {
  public:
    // Opens the UDP port on every local address and starts the passes. When the port cannot
    // be opened the agent logs it and is finished at once.
    static std::shared_ptr<TSIPUDPThread> CreateIt(asio::io_context& events,
                                                   const SettingsStore& settings,
                                                   SipAgentHooks hooks, SipAgentConfig config);
    ~TSIPUDPThread();
    TSIPUDPThread(const TSIPUDPThread&) = delete;
    TSIPUDPThread& operator=(const TSIPUDPThread&) = delete;

    // Releases the port, stops the relay and any connect sound; the agent is finished.
    void SetStopped();

    bool stopped() const { return lstopped_; }
    bool finished() const { return lfinished_; }
    // A registration has succeeded; stays true until the agent ends.
    bool registered() const { return registered_; }
    // No relay is left that still has phones to stop or a port to release.
    bool relayfinished() const;
    // The relay has also stored its page's history: letting go of the agent does not wait.
    bool relayended() const;
    const SipAgentConfig& config() const { return config_; }

  private:
    struct PrivateTag {};

  public:
    TSIPUDPThread(PrivateTag, asio::io_context& events, const SettingsStore& settings,
                  SipAgentHooks hooks, SipAgentConfig config);

  private:
    using Clock = std::chrono::steady_clock;

    bool OpenPort();
    void ResolveServer();
    void ArmPass();
    void Pass();
    void ArmReceive();

    void RegisterFirst();
    void Refresh();
    void SendRegister(bool refresh);

    void HandleDatagram(std::string_view datagram);
    void HandleMessage(const TSIPResponse& message);
    void HandleByMethod(const TSIPResponse& message, TCommand method);
    void HandleByStatus(const TSIPResponse& message, TCommand method);
    void HandleInvite(const TSIPResponse& invite);
    void AcceptInvite(const TSIPResponse& invite, const std::string& caller,
                      const std::string& newtag);
    void RejectInvite(const TSIPResponse& invite, const std::string& caller,
                      const std::string& newtag);
    bool CallerAllowed(const std::string& caller);
    void StartRelay(int callerport, const std::string& caller);
    void HandleBye(const TSIPResponse& bye);
    void HandleAck(const TSIPResponse& ack);
    void StopConnectSound();
    void ReleaseFinishedConnectSound();
    void RegistrationSucceeded(const TSIPResponse& response);
    void AnswerChallenge(const TSIPResponse& challenge);

    // Sends text to the SIP server (at replyport); false when it could not be sent.
    bool Send(const std::string& text, int replyport);
    // Logs and sends a built message; a message that could not be built is logged instead.
    bool SendBuilt(const std::optional<std::string>& text, const std::string& what, int replyport,
                   bool logged);
    int ReplyPort(const TSIPResponse& message) const;
    std::string Prefix() const;

    asio::io_context& events_;
    const SettingsStore& settings_;
    SipAgentHooks hooks_;
    const SipAgentConfig config_;
    SipAgentAddress address_;

    asio::ip::udp::socket extudp_;
    asio::steady_timer passtimer_;
    std::optional<asio::ip::address> server_;
    // A whole UDP datagram.
    std::array<char, 65536> buffer_{};
    asio::ip::udp::endpoint sender_;

    std::atomic<bool> lstopped_{false};
    std::atomic<bool> lfinished_{false};
    std::atomic<bool> registered_{false};

    bool registerpending_ = true;
    int cseq_ = 1;
    // The registration's own Call-ID; a call's Call-ID never replaces it.
    std::string callid_;
    std::string fromtag_;
    std::string totag_;
    std::string branch_;
    std::string callcallid_;
    unsigned registertimeout_;
    bool registerresponsereceived_ = true;
    int registerresponsewait_ = 0;
    Clock::time_point lastactiontime_;

    // The media address and port of the current call's INVITE, for the connect sound.
    std::string callmediahost_;
    int callmediaport_ = -1;
    int callmediaportcnt_ = 1;

    std::shared_ptr<TRTPReceiveQX> rtpf_;
    std::shared_ptr<TRTPSend> rtpsend_;
};

}  // namespace zentrana
