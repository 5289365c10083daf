/*
 * Runs one SIP user agent over a single IPv4 UDP socket on an asio io_context. CreateIt opens and
 * binds the port, resolves the server, and then arms two loops: a receive loop and a 50 ms pass
 * timer, each keeping the agent alive through shared_from_this. Each datagram is parsed, checked
 * and routed to request or response handling. Requests of the current call are honoured from any
 * source; everything else must come from a trusted peer, and strangers are dropped with a
 * rate-limited log line. The pass drives registration, retransmission of due client transactions,
 * the silent-call check and a periodic refresh of trusted peers; SetStopped ends both loops.
 */
#include "service/sip/sipudpthread.h"

#include <asio/buffer.hpp>
#include <asio/ip/address_v4.hpp>
#include <exception>
#include <system_error>
#include <utility>

#include "service/host/qxlogging.h"
#include "service/sip/sipdatagram.h"
#include "service/sip/sipids.h"
#include "service/sip/siprouting.h"

namespace zentrana {

namespace {

// Timing of registrations, retransmissions and the silence check is only as fine as this period.
constexpr auto kPassPeriod = std::chrono::milliseconds(50);
// One line per stranger and minute: a flood from one source costs the log next to nothing.
constexpr auto kStrangerLogInterval = std::chrono::minutes(1);
// A trusted peer's ordinary traffic (a call, a registration) stays well within this; a peer
// gone wrong costs a few lines per second.
constexpr std::size_t kReceivedLogBurst = 20;
// Kept per sender address by LogReceived, together with kReceivedLogBurst.
constexpr auto kReceivedLogInterval = std::chrono::milliseconds(250);
// A trusted peer named by host name may move (a cluster node replaced); addresses given as such
// are never looked up again.
constexpr auto kTrustedPeersRefresh = std::chrono::minutes(10);

// A status code of 0 marks a request; every other message goes to HandleResponse.
bool IsRequest(const TSIPResponse& message) {
    return message.statuscode == 0;
}

// Takes the header's method when present, otherwise the command, and upper-cases ASCII letters
// only, so "invite" and "Invite" both become "INVITE".
std::string MethodOf(const TSIPResponse& request) {
    std::string method = request.headers.method.empty() ? request.command : request.headers.method;
    for (char& c : method) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return method;
}

}  // namespace

// When the port cannot be opened, the agent comes back already finished, with no loops armed;
// callers must check that. Construction needs PrivateTag, so every agent is owned by a shared_ptr,
// as the loops' shared_from_this requires.
std::shared_ptr<TSIPUDPThread> TSIPUDPThread::CreateIt(asio::io_context& events,
                                                       const SettingsStore& settings,
                                                       SipAgentHooks hooks, SipAgentConfig config) {
    auto agent = std::make_shared<TSIPUDPThread>(PrivateTag{}, events, settings, std::move(hooks),
                                                 std::move(config));
    // Starts the ten-minute clock of the first trusted-peer refresh.
    agent->trustedsince_ = agent->Now();
    if (!agent->OpenPort()) {
        WriteLog("SIPUDPThread: Unable to open port: " + std::to_string(agent->config_.clientport));
        agent->lfinished_ = true;
        return agent;
    }
    agent->ResolveServer();
    agent->ArmReceive();
    agent->ArmPass();
    return agent;
}

// rinstance stays empty until the first REGISTER sets it. Trusted peers are resolved with the
// hook's resolver when one is given, otherwise with ResolveIPv4.
TSIPUDPThread::TSIPUDPThread(PrivateTag, asio::io_context& events, const SettingsStore& settings,
                             SipAgentHooks hooks, SipAgentConfig config)
    : events_(events),
      settings_(settings),
      hooks_(std::move(hooks)),
      config_(std::move(config)),
      address_{config_.userid,     config_.host,       config_.port,
               config_.clienthost, config_.clientport, {}},
      extudp_(events),
      passtimer_(events),
      trusted_(config_.host, settings.Current().sipTrustedPeers,
               hooks_.resolve ? hooks_.resolve : TrustedPeers::Resolver(ResolveIPv4)),
      strangers_(kStrangerLogInterval),
      receivedLog_(kReceivedLogBurst, kReceivedLogInterval) {}

TSIPUDPThread::~TSIPUDPThread() {
    if (rtpf_ && !rtpf_->stopped()) {
        rtpf_->SetStopped();
    }
    StopConnectSound();
}

// A clock supplied through the hooks replaces the steady clock for every time decision that goes
// through Now.
TSIPUDPThread::Clock::time_point TSIPUDPThread::Now() const {
    return hooks_.now ? hooks_.now() : Clock::now();
}

bool TSIPUDPThread::OpenPort() {
    std::error_code error;
    extudp_.open(asio::ip::udp::v4(), error);
    if (error) {
        return false;
    }
    // Binds to every local IPv4 address. On a failed bind the socket is closed again, so it is not
    // left open but unbound.
    extudp_.bind({asio::ip::address_v4::any(), static_cast<unsigned short>(config_.clientport)},
                 error);
    if (error) {
        extudp_.close(error);
        return false;
    }
    return true;
}

// A literal IPv4 address is taken as it is; a name is resolved once, synchronously, and its first
// result is used. On failure server_ stays empty and RegisterWhenDue never sends.
void TSIPUDPThread::ResolveServer() {
    std::error_code error;
    const asio::ip::address_v4 address = asio::ip::make_address_v4(config_.host, error);
    if (!error) {
        server_ = address;
        return;
    }
    asio::ip::udp::resolver resolver(events_);
    const auto found = resolver.resolve(asio::ip::udp::v4(), config_.host, "", error);
    if (error || found.empty()) {
        WriteLog(Prefix() + " : Unable to resolve the SIP server " + config_.host);
        return;
    }
    server_ = found.begin()->endpoint().address();
}

// Handlers already queued check lstopped_ and return. Cancelling the timer and closing the socket
// aborts the pending waits, so both loops end and release their references.
void TSIPUDPThread::SetStopped() {
    lstopped_ = true;
    passtimer_.cancel();
    std::error_code ignored;
    extudp_.close(ignored);
    if (rtpf_ && !rtpf_->stopped()) {
        rtpf_->SetStopped();
    }
    StopConnectSound();
    registered_ = false;
    lfinished_ = true;
}

// Both read as true when there is no relay at all.
bool TSIPUDPThread::relayfinished() const {
    return !rtpf_ || rtpf_->finished();
}

bool TSIPUDPThread::relayended() const {
    return !rtpf_ || rtpf_->ended();
}

// The timer is rearmed only after Pass returns, so passes never overlap. A cancelled wait or a
// stopped agent ends the loop.
void TSIPUDPThread::ArmPass() {
    passtimer_.expires_after(kPassPeriod);
    passtimer_.async_wait([self = shared_from_this()](const std::error_code& error) {
        if (error || self->lstopped_) {
            return;
        }
        self->Pass();
        self->ArmPass();
    });
}

void TSIPUDPThread::Pass() {
    // A sound that has finished is released before anything else. UpdateRegistered runs even when
    // nothing was sent, so an expired registration is noticed between responses.
    const Clock::time_point now = Now();
    ReleaseFinishedConnectSound();
    RegisterWhenDue();
    UpdateRegistered();
    for (const auto& due : transactions_.Due(now)) {
        SendTo(due.text, due.destination);
    }
    EndSilentCall();
    // Host names among the trusted peers are looked up again every ten minutes.
    if (now - trustedsince_ > kTrustedPeersRefresh) {
        trustedsince_ = now;
        trusted_.Refresh();
    }
}

// buffer_ and sender_ are members filled by the receive. Each datagram is handled before the next
// receive is armed, so both stay valid during handling. Errors other than an abort skip the
// datagram but keep the loop going.
void TSIPUDPThread::ArmReceive() {
    extudp_.async_receive_from(
        asio::buffer(buffer_), sender_,
        [self = shared_from_this()](const std::error_code& error, std::size_t length) {
            if (error == asio::error::operation_aborted || self->lstopped_) {
                return;
            }
            if (!error) {
                self->HandleDatagram(std::string_view(self->buffer_.data(), length));
            }
            self->ArmReceive();
        });
}

void TSIPUDPThread::HandleDatagram(std::string_view datagram) {
    TSIPResponse message;
    try {
        message = ParseSIPMessage(datagram);
    } catch (const std::exception& error) {
        // Unreadable input is logged in full only for trusted senders; anything else counts as a
        // stranger's drop.
        if (Trusted(sender_.address())) {
            LogFromPeer(std::string("SIPUDPThread: Read error ") + error.what());
        } else {
            DropFromStranger("an unreadable message");
        }
        return;
    }
    if (const auto reason = MalformedReason(datagram, message)) {
        if (Trusted(sender_.address())) {
            LogFromPeer(Prefix() + " : Dropped a malformed message: " + *reason);
        } else {
            DropFromStranger("a malformed message");
        }
        return;
    }
    // Kept for LogReceived, which logs the text only when the source is within its budget.
    received_ = datagram;
    try {
        if (IsRequest(message)) {
            HandleRequest(message);
        } else {
            HandleResponse(message);
        }
    } catch (const std::exception& error) {
        WriteLog(std::string("SIPUDPThread: Error processing socket: ") + error.what());
        WriteLogStackTrace();
    }
}

// A request inside our call is honoured from wherever it comes (a proxy may let the caller send
// it directly), as only the call's peers know its Call-ID and tags; anything else must come from
// a trusted peer, or it is dropped without an answer.
void TSIPUDPThread::HandleRequest(const TSIPResponse& request) {
    const std::string method = MethodOf(request);
    // The order matters. First come requests naming our dialog, then a CANCEL or a resent INVITE
    // of the call's INVITE transaction, and only then the trust check.
    if (dialog_ && NamesDialog(*dialog_, request)) {
        LogReceived();
        HandleInDialog(request, method);
        return;
    }
    if (dialog_ && BelongsToInviteOf(*dialog_, request)) {
        LogReceived();
        HandleInviteTransaction(request, method);
        return;
    }
    if (!Trusted(sender_.address())) {
        DropFromStranger("a " + LoggableText(method, 16) + " request");
        return;
    }
    HandleOutsideDialog(request, method);
}

void TSIPUDPThread::HandleOutsideDialog(const TSIPResponse& request, const std::string& method) {
    LogReceived();
    // A request that claims a dialog we do not have gets 481. An ACK is never answered, since it
    // has no response.
    if (ClaimsDialog(request)) {
        if (method != "ACK") {
            Reply(BuildAnswer("SIP/2.0 481 Call/Transaction Does Not Exist", request, NewTag()),
                  "the answer to " + method, request, true);
        }
        return;
    }
    // Methods other than INVITE, OPTIONS and NOTIFY get no answer here.
    if (method == "INVITE") {
        HandleInvite(request);
    } else if (method == "OPTIONS") {
        Reply(BuildOptionsOk(address_, request, fromtag_), "the answer to OPTIONS", request, false);
    } else if (method == "NOTIFY") {
        const auto text = BuildNotifyOk(address_, request, fromtag_);
        // receivedLogged_ was just set by LogReceived, so the answer is logged only when the
        // request it answers was.
        if (text && receivedLogged_) {
            WriteLog("SIP: " + config_.userid + "Sending " + *text);
        }
        Reply(text, "the answer to NOTIFY", request, false);
    }
    if (receivedLogged_) {
        WriteLog(Prefix() + " : Status Code - 0");
    }
}

void TSIPUDPThread::HandleResponse(const TSIPResponse& response) {
    // Only responses that match a sent client transaction are acted on. Only REGISTER answers have
    // handling; others, such as a BYE's, are just logged by status.
    const auto request = transactions_.Match(response, sender_, Now());
    if (!request) {
        if (Trusted(sender_.address())) {
            LogFromPeer(Prefix() + " : Ignored a response that answers nothing we sent: " +
                        std::to_string(response.statuscode) + " " +
                        LoggableText(response.command, 16));
        } else {
            DropFromStranger("a response");
        }
        return;
    }
    LogReceived();
    if (request->method == "REGISTER") {
        HandleRegisterResponse(response);
        return;
    }
    WriteLog(Prefix() + " : Status Code - " + std::to_string(response.statuscode));
}

void TSIPUDPThread::LogReceived() {
    const SourceLogLimiter::Verdict verdict =
        receivedLog_.Take(sender_.address().to_string(), Now());
    // Remembered for the handlers that follow, which log their own lines only when this one was
    // logged.
    receivedLogged_ = verdict.allowed;
    if (!verdict.allowed) {
        return;
    }
    // Lines held back earlier are reported as a count once lines from the source pass again.
    if (verdict.suppressedBefore > 0) {
        WriteLog(Prefix() + " : " + std::to_string(verdict.suppressedBefore) + " more lines from " +
                 sender_.address().to_string() + " suppressed");
    }
    WriteLog(Prefix() + " : Received " + LoggableText(received_));
}

void TSIPUDPThread::LogFromPeer(const std::string& line) {
    WriteLogFrom(peerLog_, sender_.address().to_string(), line, Now());
}

bool TSIPUDPThread::Trusted(const asio::ip::address& source) {
    return trusted_.Contains(source);
}

void TSIPUDPThread::DropFromStranger(const std::string& what) {
    const std::string source = sender_.address().to_string();
    // The limiter allows one line per source per kStrangerLogInterval.
    if (strangers_.Allow(source, Now())) {
        WriteLog(Prefix() + " : Dropped " + what + " from " + source +
                 ", which is neither the SIP server nor a trusted peer (further ones from it are "
                 "dropped silently for a minute)");
    }
}

// A send error is logged and reported as false; nothing is thrown.
bool TSIPUDPThread::SendTo(const std::string& text, const Endpoint& destination) {
    std::error_code error;
    extudp_.send_to(asio::buffer(text), destination, 0, error);
    if (error) {
        WriteLog("SIPUDPThread: Error processing socket: " + error.message());
        return false;
    }
    return true;
}

bool TSIPUDPThread::SendBuilt(const std::optional<std::string>& text, const std::string& what,
                              const Endpoint& destination, bool logged) {
    // A nullopt from a builder means a value held CR or LF, so the message is refused instead of
    // sent.
    if (!text) {
        WriteLog(Prefix() + " : Not sending " + what + ": a value holds a line break");
        return false;
    }
    if (logged) {
        WriteLog(Prefix() + " : Sending " + *text);
    }
    return SendTo(*text, destination);
}

bool TSIPUDPThread::Reply(const std::optional<std::string>& text, const std::string& what,
                          const TSIPResponse& request, bool logged) {
    // Answers go to the address ReplyDestination derives from the request and its sender.
    return SendBuilt(text, what, ReplyDestination(request, sender_), logged);
}

std::optional<TSIPUDPThread::Endpoint> TSIPUDPThread::Resolve(const SipUriHost& host) const {
    // A port outside 1 to 65535 falls back to 5060, so port 0 and port 70000 both give 5060.
    const auto port =
        static_cast<unsigned short>(host.port > 0 && host.port <= 65535 ? host.port : 5060);
    std::error_code error;
    const asio::ip::address_v4 address = asio::ip::make_address_v4(host.host, error);
    if (!error) {
        return Endpoint(address, port);
    }
    asio::ip::udp::resolver resolver(events_);
    const auto found = resolver.resolve(asio::ip::udp::v4(), host.host, "", error);
    if (error || found.empty()) {
        WriteLog(Prefix() + " : Unable to resolve " + LoggableText(host.host, 256));
        return std::nullopt;
    }
    return Endpoint(found.begin()->endpoint().address(), port);
}

TSIPUDPThread::Endpoint TSIPUDPThread::ServerEndpoint() const {
    // Loopback stands in when the server never resolved.
    return {server_.value_or(asio::ip::address_v4::loopback()),
            static_cast<unsigned short>(config_.port)};
}

std::string TSIPUDPThread::Prefix() const {
    return "SIP: " + config_.userid;
}

}  // namespace zentrana
