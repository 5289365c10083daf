#include "service/sip/sipudpthread.h"

#include <asio/buffer.hpp>
#include <asio/ip/address_v4.hpp>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "service/host/qxlogging.h"
#include "service/sip/registrationtiming.h"
#include "service/sip/sipcaller.h"
#include "service/sip/sipdatagram.h"
#include "service/sip/sipids.h"

namespace zentrana {

namespace {

constexpr auto kPassPeriod = std::chrono::milliseconds(50);

bool IsRequest(const TSIPResponse& message) {
    return message.statuscode == 0;
}

}  // namespace

std::shared_ptr<TSIPUDPThread> TSIPUDPThread::CreateIt(asio::io_context& events,
                                                       const SettingsStore& settings,
                                                       SipAgentHooks hooks, SipAgentConfig config) {
    auto agent = std::make_shared<TSIPUDPThread>(PrivateTag{}, events, settings, std::move(hooks),
                                                 std::move(config));
    agent->lastactiontime_ = Clock::now();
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
      registertimeout_(kInitialRegisterTimeout) {}

TSIPUDPThread::~TSIPUDPThread() {
    if (rtpf_ && !rtpf_->stopped()) {
        rtpf_->SetStopped();
    }
    StopConnectSound();
}

bool TSIPUDPThread::OpenPort() {
    std::error_code error;
    extudp_.open(asio::ip::udp::v4(), error);
    if (error) {
        return false;
    }
    extudp_.bind({asio::ip::address_v4::any(), static_cast<unsigned short>(config_.clientport)},
                 error);
    if (error) {
        extudp_.close(error);
        return false;
    }
    return true;
}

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

void TSIPUDPThread::SetStopped() {
    lstopped_ = true;
    passtimer_.cancel();
    std::error_code ignored;
    extudp_.close(ignored);
    if (rtpf_ && !rtpf_->stopped()) {
        rtpf_->SetStopped();
    }
    StopConnectSound();
    lfinished_ = true;
}

bool TSIPUDPThread::relayfinished() const {
    return !rtpf_ || rtpf_->finished();
}

bool TSIPUDPThread::relayended() const {
    return !rtpf_ || rtpf_->ended();
}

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
    registerresponsewait_ = registerresponsereceived_ ? 0 : registerresponsewait_ + 1;
    ReleaseFinishedConnectSound();
    if (registerpending_) {
        registerpending_ = false;
        RegisterFirst();
    }
    if (RetryDue(registered_, registerresponsereceived_, registerresponsewait_)) {
        registerresponsewait_ = 0;
        Refresh();
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastactiontime_);
    if (RefreshDue(registered_, registertimeout_, elapsed)) {
        Refresh();
    }
}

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

void TSIPUDPThread::RegisterFirst() {
    fromtag_ = NewTag();
    address_.rinstance = NewTag();
    callid_ = NewCallID();
    branch_ = NewBranch();
    WriteLog(Prefix() + " : Registering extension");
    SendRegister(false);
    lastactiontime_ = Clock::now();
    ++cseq_;
}

void TSIPUDPThread::Refresh() {
    fromtag_ = NewTag();
    branch_ = NewBranch();
    SendRegister(true);
    registerresponsereceived_ = false;
    lastactiontime_ = Clock::now();
    ++cseq_;
}

void TSIPUDPThread::SendRegister(bool refresh) {
    const RegisterIds ids{fromtag_, branch_, callid_, cseq_};
    SendBuilt(BuildRegister(address_, ids, refresh), "REGISTER", config_.port, true);
}

void TSIPUDPThread::HandleDatagram(std::string_view datagram) {
    WriteLog(Prefix() + " : Received " + LoggableText(datagram));
    TSIPResponse message;
    try {
        message = ParseSIPMessage(datagram);
    } catch (const std::exception& error) {
        WriteLog(std::string("SIPUDPThread: Read error ") + error.what());
        return;
    }
    if (const auto reason = MalformedReason(datagram, message)) {
        WriteLog(Prefix() + " : Dropped a malformed message: " + *reason);
        return;
    }
    try {
        HandleMessage(message);
    } catch (const std::exception& error) {
        WriteLog(std::string("SIPUDPThread: Error processing socket: ") + error.what());
        WriteLogStackTrace();
    }
}

void TSIPUDPThread::HandleMessage(const TSIPResponse& message) {
    const TCommand method = CommandOf(message.command);
    HandleByMethod(message, method);
    HandleByStatus(message, method);
}

void TSIPUDPThread::HandleByMethod(const TSIPResponse& message, TCommand method) {
    switch (method) {
        case TCommand::cNotify:
            if (IsRequest(message)) {
                const auto text = BuildNotifyOk(address_, message, fromtag_);
                if (text) {
                    WriteLog("SIP: " + config_.userid + "Sending " + *text);
                }
                SendBuilt(text, "the answer to NOTIFY", ReplyPort(message), false);
            }
            break;
        case TCommand::cInvite:
            if (IsRequest(message)) {
                HandleInvite(message);
            }
            break;
        case TCommand::cBye:
            HandleBye(message);
            break;
        case TCommand::cOptions:
            if (IsRequest(message)) {
                SendBuilt(BuildOptionsOk(address_, message, fromtag_), "the answer to OPTIONS",
                          ReplyPort(message), false);
            }
            break;
        case TCommand::cAck:
            HandleAck(message);
            break;
        default:
            break;
    }
}

void TSIPUDPThread::HandleByStatus(const TSIPResponse& message, TCommand method) {
    const int status = message.statuscode;
    if (status == 200 && method == TCommand::cRegister) {
        RegistrationSucceeded(message);
        return;
    }
    if (status == 401 || status == 407) {
        if (method == TCommand::cRegister) {
            AnswerChallenge(message);
        }
        return;
    }
    if (status == 404 && !registered_) {
        WriteLog(Prefix() + " : SIP extension not configured on server");
        return;
    }
    WriteLog(Prefix() + " : Status Code - " + std::to_string(status));
}

void TSIPUDPThread::RegistrationSucceeded(const TSIPResponse& response) {
    if (!registered_) {
        registertimeout_ = RegisterTimeoutFor(response.expires);
        if (!response.callid.empty()) {
            callid_ = response.callid;
        }
        registered_ = true;
    }
    registerresponsereceived_ = true;
}

void TSIPUDPThread::AnswerChallenge(const TSIPResponse& challenge) {
    branch_ = NewBranch();
    WriteLog(Prefix() + " : Registering extension with security credentials");
    const RegisterIds ids{fromtag_, branch_, callid_, cseq_};
    const DigestChallenge digest{challenge.realm, challenge.nonce, challenge.opaque,
                                 challenge.statuscode == 407};
    SendBuilt(BuildAuthorizedRegister(address_, ids, digest, config_.password), "REGISTER",
              ReplyPort(challenge), true);
    ++cseq_;
}

void TSIPUDPThread::HandleInvite(const TSIPResponse& invite) {
    const std::string caller = CallerOf(invite.fromline);
    const std::string newtag = NewTag();
    if (CallerAllowed(caller)) {
        AcceptInvite(invite, caller, newtag);
    } else {
        RejectInvite(invite, caller, newtag);
    }
}

bool TSIPUDPThread::CallerAllowed(const std::string& caller) {
    if (settings_.Current().sipAllowAllExt) {
        return true;
    }
    std::vector<std::string> allowed;
    try {
        if (hooks_.allowed) {
            allowed = hooks_.allowed();
        }
    } catch (const std::exception& error) {
        // The database has logged its failure; nobody is allowed without the list.
        WriteLog(Prefix() + " : Allowed extensions not readable: " + error.what());
    }
    return IsAllowedCaller(caller, allowed, false);
}

void TSIPUDPThread::AcceptInvite(const TSIPResponse& invite, const std::string& caller,
                                 const std::string& newtag) {
    fromtag_ = newtag;
    WriteLog(Prefix() + " : Allowed invite from " + caller);
    if (!SendBuilt(BuildInviteOk(address_, invite, newtag), "the answer to INVITE",
                   ReplyPort(invite), true)) {
        return;
    }
    totag_ = invite.fromtag;
    callcallid_ = invite.callid;
    callmediahost_ = invite.ztserver;
    callmediaport_ = invite.rtpport;
    callmediaportcnt_ = invite.rtpportcnt > 0 ? invite.rtpportcnt : 1;
    StartRelay(invite.rtpport, caller);
}

void TSIPUDPThread::RejectInvite(const TSIPResponse& invite, const std::string& caller,
                                 const std::string& newtag) {
    WriteLog(Prefix() + " : Rejected invite from " + caller);
    SendBuilt(BuildInviteRejected(address_, invite, newtag), "the answer to INVITE",
              ReplyPort(invite), true);
    totag_ = invite.fromtag;
    callcallid_ = invite.callid;
}

void TSIPUDPThread::StartRelay(int callerport, const std::string& caller) {
    std::shared_ptr<TRTPReceiveQX> previous = std::move(rtpf_);
    if (previous && !previous->finished()) {
        previous->SetStopped();
    }
    try {
        // The new relay waits on its own thread until the previous one has stopped its phones.
        rtpf_ = hooks_.relays({callmediahost_, callerport}, config_.sipzoneid,
                              {caller, config_.userid}, previous);
    } catch (const std::exception& error) {
        rtpf_ = std::move(previous);
        WriteLog(std::string("SIPUDPThread: Error processing socket: ") + error.what());
        WriteLogStackTrace();
    }
}

void TSIPUDPThread::HandleBye(const TSIPResponse& bye) {
    if (IsRequest(bye)) {
        WriteLog(Prefix() + " : Received BYE");
        SendBuilt(BuildByeOk(bye), "the answer to BYE", ReplyPort(bye), false);
    } else if (bye.statuscode != 200) {
        return;
    }
    WriteLog("Stopping media session");
    if (rtpf_) {
        rtpf_->SetStopped();
    }
}

void TSIPUDPThread::HandleAck(const TSIPResponse& ack) {
    if (!config_.playconnectsoundfile || !IsRequest(ack) || !hooks_.sounds) {
        return;
    }
    ConnectSound sound;
    if (!ack.ztserver.empty() && ack.rtpport > 0) {
        sound.host = ack.ztserver;
        sound.port = ack.rtpport;
        sound.rtpportcnt = ack.rtpportcnt > 0 ? ack.rtpportcnt : 1;
    } else if (!callmediahost_.empty() && callmediaport_ > 0) {
        sound.host = callmediahost_;
        sound.port = callmediaport_;
        sound.rtpportcnt = callmediaportcnt_;
    } else {
        WriteLog(Prefix() + " : No media address for the connect sound");
        return;
    }
    const Settings settings = settings_.Current();
    sound.audiofile = config_.connectsoundfile;
    sound.timing = {settings.sipPacketSize, settings.sipPreDelay, settings.sipPostDelay};
    StopConnectSound();
    try {
        rtpsend_ = hooks_.sounds(sound);
    } catch (const std::exception& error) {
        WriteLog(std::string("SIPUDPThread: Error processing socket: ") + error.what());
    }
}

void TSIPUDPThread::StopConnectSound() {
    if (!rtpsend_) {
        return;
    }
    rtpsend_->SetStopped();
    rtpsend_->Terminate();
    rtpsend_.reset();
}

void TSIPUDPThread::ReleaseFinishedConnectSound() {
    if (!rtpsend_ || !rtpsend_->wavfinished()) {
        return;
    }
    // Asked once; the sender is let go on a later pass when it has released its socket, so
    // the loop never waits for it.
    rtpsend_->SetStopped();
    if (rtpsend_->finished()) {
        rtpsend_->Terminate();
        rtpsend_.reset();
    }
}

bool TSIPUDPThread::Send(const std::string& text, int replyport) {
    if (!server_) {
        return false;
    }
    std::error_code error;
    extudp_.send_to(asio::buffer(text),
                    asio::ip::udp::endpoint(*server_, static_cast<unsigned short>(replyport)), 0,
                    error);
    if (error) {
        WriteLog("SIPUDPThread: Error processing socket: " + error.message());
        return false;
    }
    return true;
}

bool TSIPUDPThread::SendBuilt(const std::optional<std::string>& text, const std::string& what,
                              int replyport, bool logged) {
    if (!text) {
        WriteLog(Prefix() + " : Not sending " + what + ": a value holds a line break");
        return false;
    }
    if (logged) {
        WriteLog(Prefix() + " : Sending " + *text);
    }
    return Send(*text, replyport);
}

int TSIPUDPThread::ReplyPort(const TSIPResponse& message) const {
    return IsRequest(message) && message.rport > 0 ? message.rport : config_.port;
}

std::string TSIPUDPThread::Prefix() const {
    return "SIP: " + config_.userid;
}

}  // namespace zentrana
