#pragma once

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "service/host/logthrottle.h"
#include "service/host/settingsstore.h"
#include "service/host/sourceloglimiter.h"
#include "service/sip/registrationpolicy.h"
#include "service/sip/sipagentservices.h"
#include "service/sip/sipclienttransactions.h"
#include "service/sip/sipdialog.h"
#include "service/sip/sipmessage.h"
#include "service/sip/siptexts.h"
#include "service/sip/trustedpeers.h"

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
    // The clock of the registration and of the call's time-outs; tests and benchmarks move it.
    std::function<std::chrono::steady_clock::time_point()> now;
    // Resolves the host names of the trusted peers; default: the system's resolver.
    TrustedPeers::Resolver resolve;
};

// The user agent of one local SIP extension: registers the extension with the SIP server and
// keeps the registration alive, answers the server's requests, and turns a call from an allowed
// caller into a live page through a relay, which only that call's dialog can end.
//
// A paging system's loudest channel must answer to its caller only: requests outside a call are
// honoured only from the SIP server and the trusted peers, a request inside a call only when it
// names the call's dialog, a response only when it answers a request the agent sent, and the
// relay takes RTP only from the caller's media address.
//
// Everything an agent does runs on the event loop it is given: a datagram is handled as it
// arrives, and a pass every 50 ms sends the REGISTERs, retransmits our BYEs, ends a call whose
// caller went silent and releases a connect-sound sender that is done. CreateIt, SetStopped and
// the destructor are called on the loop's thread; the flags may be read from anywhere.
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
    // The registrar holds a binding of ours that has not run out.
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
    using Endpoint = asio::ip::udp::endpoint;

    // Transport and dispatch (sipudpthread.cpp).
    bool OpenPort();
    void ResolveServer();
    void ArmPass();
    void Pass();
    void ArmReceive();
    Clock::time_point Now() const;
    void HandleDatagram(std::string_view datagram);
    void HandleRequest(const TSIPResponse& request);
    void HandleOutsideDialog(const TSIPResponse& request, const std::string& method);
    void HandleResponse(const TSIPResponse& response);
    bool Trusted(const asio::ip::address& source);
    void DropFromStranger(const std::string& what);
    // Logs the datagram being handled unless its sender has sent too many of late; when it was
    // not logged, receivedLogged_ says so and the lines that follow from it are left out too.
    void LogReceived();
    // A line caused by a trusted peer's datagram, within what that peer may make us log.
    void LogFromPeer(const std::string& line);

    // Registration (sipudpregistration.cpp).
    void RegisterWhenDue();
    void SendRegister(bool refresh, const std::optional<DigestChallenge>& challenge);
    void HandleRegisterResponse(const TSIPResponse& response);
    void AnswerChallenge(const TSIPResponse& challenge);
    void UpdateRegistered();

    // Calls (sipudpcall.cpp).
    void HandleInvite(const TSIPResponse& invite);
    bool CallerAllowed(const std::string& caller);
    void RejectInvite(const TSIPResponse& invite, const std::string& caller);
    void AcceptInvite(const TSIPResponse& invite, const std::string& caller);
    void HandleInDialog(const TSIPResponse& request, const std::string& method);
    void HandleReInvite(const TSIPResponse& invite);
    void HandleAck(const TSIPResponse& ack);
    void HandleBye(const TSIPResponse& bye);
    void HandleInfo(const TSIPResponse& info);
    void HandleInviteTransaction(const TSIPResponse& request, const std::string& method);
    // Takes the media of an offer (or of the answer in an ACK); false when it is not one we
    // can play, with the reason logged.
    bool TakeMedia(const TSIPResponse& message);
    void StartRelay();
    void EndCall(const std::string& why);
    void SendBye();
    void EndSilentCall();
    void PlayConnectSound();
    void StopConnectSound();
    void ReleaseFinishedConnectSound();
    std::string SdpAddress() const;

    // Sends text to an address; false when it could not be sent.
    bool SendTo(const std::string& text, const Endpoint& destination);
    // Logs and sends a built message; a message that could not be built is logged instead.
    bool SendBuilt(const std::optional<std::string>& text, const std::string& what,
                   const Endpoint& destination, bool logged);
    bool Reply(const std::optional<std::string>& text, const std::string& what,
               const TSIPResponse& request, bool logged);
    std::optional<Endpoint> Resolve(const SipUriHost& host) const;
    Endpoint ServerEndpoint() const;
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
    Endpoint sender_;
    // The datagram being handled, for the log.
    std::string_view received_;

    std::atomic<bool> lstopped_{false};
    std::atomic<bool> lfinished_{false};
    std::atomic<bool> registered_{false};

    TrustedPeers trusted_;
    Clock::time_point trustedsince_;
    LogThrottle strangers_;
    SourceLogLimiter peerLog_;      // trusted peers' unusual datagrams
    SourceLogLimiter receivedLog_;  // the "Received" lines
    bool receivedLogged_ = false;
    SipClientTransactions transactions_;

    // Registration.
    RegistrationPolicy registration_;
    bool registerpending_ = true;
    int cseq_ = 1;
    // The registration's own Call-ID; a call's Call-ID never replaces it.
    std::string callid_;
    std::string fromtag_;
    std::string branch_;
    // The nonce last answered and how often: the digest's nonce count.
    std::string lastnonce_;
    int noncecount_ = 0;
    DigestNonceUse nonceuse_;

    // The call: its dialog, the caller's media and the answer we gave.
    std::optional<SipDialog> dialog_;
    CallerMedia media_;
    std::string caller_;
    bool held_ = false;
    // A delayed offer: our 200 carried the offer and the caller's ACK brings the answer.
    bool awaitingack_ = false;
    bool acked_ = false;
    unsigned sdpversion_ = 2597;
    Clock::time_point mediasince_;
    // The last final answer to the dialog's INVITE, sent again when the INVITE comes again.
    std::string lastinviteanswer_;

    std::shared_ptr<TRTPReceiveQX> rtpf_;
    std::shared_ptr<TRTPSend> rtpsend_;
};

}  // namespace zentrana
