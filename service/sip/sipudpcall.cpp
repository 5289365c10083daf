// The call side of a SIP user agent: the dialog of the call it answered, the caller's media, the
// relay that pages it, and the connect sound.

#include <algorithm>
#include <exception>
#include <vector>

#include "service/host/qxlogging.h"
#include "service/sip/dtmfrelay.h"
#include "service/sip/sdpoffer.h"
#include "service/sip/sdptexts.h"
#include "service/sip/sipcaller.h"
#include "service/sip/sipids.h"
#include "service/sip/siplocalip.h"
#include "service/sip/siprouting.h"
#include "service/sip/sipudpthread.h"

namespace zentrana {

namespace {

constexpr const char* kSdpType = "application/sdp";

// The offer of a message's body; a body that is not SDP is no offer.
SdpReading OfferOf(const TSIPResponse& message) {
    if (!message.headers.contenttype.empty() && message.headers.contenttype != kSdpType) {
        return {std::nullopt, "the body is " + message.headers.contenttype + ", not SDP"};
    }
    return ReadSdpOffer(message.headers.body);
}

bool Holds(const SdpOffer& offer) {
    return offer.direction == SdpDirection::SendOnly || offer.direction == SdpDirection::Inactive ||
           offer.address == "0.0.0.0";
}

}  // namespace

void TSIPUDPThread::HandleInvite(const TSIPResponse& invite) {
    const std::string caller = CallerOf(invite.fromline);
    if (!CallerAllowed(caller)) {
        RejectInvite(invite, caller);
        return;
    }
    AcceptInvite(invite, caller);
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

void TSIPUDPThread::RejectInvite(const TSIPResponse& invite, const std::string& caller) {
    WriteLog(Prefix() + " : Rejected invite from " + caller);
    Reply(BuildInviteRejected(address_, invite, NewTag()), "the answer to INVITE", invite, true);
}

// A new call replaces the running one, whose caller is told with a BYE. A call without an offer
// (a delayed offer, as CUCM sends) gets ours in the 200 and brings its answer in the ACK.
void TSIPUDPThread::AcceptInvite(const TSIPResponse& invite, const std::string& caller) {
    const bool delayed = invite.headers.body.empty();
    std::optional<SdpOffer> offer;
    if (!delayed) {
        SdpReading reading = OfferOf(invite);
        if (!reading.offer) {
            WriteLog(Prefix() + " : Refused the offer of " + caller + ": " + reading.reason);
            Reply(BuildAnswer("SIP/2.0 488 Not Acceptable Here", invite, NewTag()),
                  "the answer to INVITE", invite, true);
            return;
        }
        offer = std::move(reading.offer);
    }
    if (dialog_) {
        EndCall("a new call replaces it");
    }
    const std::string tag = NewTag();
    fromtag_ = tag;
    WriteLog(Prefix() + " : Allowed invite from " + caller);
    dialog_ = DialogOf(invite, tag);
    caller_ = caller;
    awaitingack_ = delayed;
    acked_ = false;
    held_ = offer && Holds(*offer);
    media_ = offer ? CallerMedia{offer->address, offer->port} : CallerMedia{};
    sdpversion_ = 2597;
    SdpSession session{SdpAddress(), kRelayPort, SdpDirection::SendRecv, sdpversion_};
    if (offer) {
        session.direction = AnswerDirection(offer->direction);
    }
    const auto sdp = delayed ? BuildSdpOffer(session) : BuildSdpAnswer(session);
    const auto text = sdp ? BuildInviteOk(address_, invite, tag, *sdp) : std::nullopt;
    if (!Reply(text, "the answer to INVITE", invite, true)) {
        dialog_.reset();
        return;
    }
    lastinviteanswer_ = *text;
    mediasince_ = Now();
    if (!delayed) {
        StartRelay();
    }
}

void TSIPUDPThread::HandleInviteTransaction(const TSIPResponse& request,
                                            const std::string& method) {
    if (method == "CANCEL") {
        // The INVITE was answered at once, so the CANCEL comes too late to change anything
        // (RFC 3261 9.2); the caller ends the call with a BYE.
        Reply(BuildAnswer("SIP/2.0 200 OK", request, dialog_->localtag), "the answer to CANCEL",
              request, true);
    } else if (method == "INVITE" && !lastinviteanswer_.empty()) {
        // Our 200 was lost: the caller sends its INVITE again and gets the same answer.
        SendTo(lastinviteanswer_, ReplyDestination(request, sender_));
    }
}

void TSIPUDPThread::HandleInDialog(const TSIPResponse& request, const std::string& method) {
    if (method == "ACK") {
        HandleAck(request);
        return;
    }
    if (method == "INVITE" && request.cseq == dialog_->invitecseq &&
        request.headers.viabranch == dialog_->invitebranch && !lastinviteanswer_.empty()) {
        // A re-INVITE sent again because our answer was lost: the same answer, nothing else.
        SendTo(lastinviteanswer_, ReplyDestination(request, sender_));
        return;
    }
    if (method == "CANCEL") {
        // Everything in the call has been answered already; a CANCEL changes nothing.
        Reply(BuildAnswer("SIP/2.0 200 OK", request, dialog_->localtag), "the answer to CANCEL",
              request, true);
        return;
    }
    if (method != "CANCEL" && request.cseq < dialog_->remotecseq) {
        Reply(BuildAnswer("SIP/2.0 500 Server Internal Error", request, dialog_->localtag),
              "the answer to " + method, request, true);
        return;
    }
    dialog_->remotecseq = std::max(dialog_->remotecseq, request.cseq);
    if (method == "BYE") {
        HandleBye(request);
    } else if (method == "INVITE") {
        HandleReInvite(request);
    } else if (method == "INFO") {
        HandleInfo(request);
    } else if (method == "OPTIONS") {
        Reply(BuildOptionsOk(address_, request, dialog_->localtag), "the answer to OPTIONS",
              request, false);
    } else {
        Reply(BuildAnswer("SIP/2.0 501 Not Implemented", request, dialog_->localtag),
              "the answer to " + method, request, true);
    }
}

// Hold and resume arrive as re-INVITEs: the page and its phones stay, the answer's direction
// follows the offer, and the relay follows the media wherever the new offer puts it.
void TSIPUDPThread::HandleReInvite(const TSIPResponse& invite) {
    if (!invite.headers.contacturi.empty()) {
        dialog_->remotetarget = invite.headers.contacturi;
    }
    ++sdpversion_;
    SdpSession session{SdpAddress(), kRelayPort, SdpDirection::SendRecv, sdpversion_};
    std::optional<std::string> sdp;
    if (invite.headers.body.empty()) {
        awaitingack_ = true;
        sdp = BuildSdpOffer(session);
    } else {
        SdpReading reading = OfferOf(invite);
        if (!reading.offer) {
            --sdpversion_;
            WriteLog(Prefix() + " : Refused the new offer of the call: " + reading.reason);
            Reply(BuildAnswer("SIP/2.0 488 Not Acceptable Here", invite, dialog_->localtag),
                  "the answer to INVITE", invite, true);
            return;
        }
        const bool washeld = held_;
        held_ = Holds(*reading.offer);
        WriteLog(Prefix() + (held_ ? " : The caller holds the call" : " : The call goes on"));
        if (!held_) {
            media_ = {reading.offer->address, reading.offer->port};
            if (rtpf_) {
                rtpf_->SetSource(media_);
            }
            if (washeld) {
                mediasince_ = Now();
            }
        }
        session.direction = AnswerDirection(reading.offer->direction);
        sdp = BuildSdpAnswer(session);
    }
    const auto text = sdp ? BuildInviteOk(address_, invite, dialog_->localtag, *sdp) : std::nullopt;
    if (Reply(text, "the answer to INVITE", invite, true)) {
        lastinviteanswer_ = *text;
        dialog_->invitecseq = invite.cseq;
        dialog_->invitebranch = invite.headers.viabranch;
    }
}

void TSIPUDPThread::HandleAck(const TSIPResponse& ack) {
    if (awaitingack_) {
        awaitingack_ = false;
        if (!TakeMedia(ack)) {
            EndCall("its ACK brought no media we can play");
            return;
        }
        mediasince_ = Now();
        if (rtpf_) {
            rtpf_->SetSource(media_);
        } else {
            StartRelay();
        }
    }
    if (!acked_) {
        acked_ = true;
        PlayConnectSound();
    }
}

bool TSIPUDPThread::TakeMedia(const TSIPResponse& message) {
    SdpReading reading = OfferOf(message);
    if (!reading.offer) {
        WriteLog(Prefix() + " : No media of the call: " + reading.reason);
        return false;
    }
    held_ = Holds(*reading.offer);
    media_ = {reading.offer->address, reading.offer->port};
    return true;
}

void TSIPUDPThread::HandleBye(const TSIPResponse& bye) {
    WriteLog(Prefix() + " : Received BYE");
    Reply(BuildByeOk(bye), "the answer to BYE", bye, false);
    WriteLog("Stopping media session");
    if (rtpf_) {
        rtpf_->SetStopped();
    }
    StopConnectSound();
    dialog_.reset();
    lastinviteanswer_.clear();
}

void TSIPUDPThread::HandleInfo(const TSIPResponse& info) {
    Reply(BuildAnswer("SIP/2.0 200 OK", info, dialog_->localtag), "the answer to INFO", info,
          false);
    if (info.headers.contenttype != "application/dtmf-relay") {
        return;
    }
    if (const auto key = DtmfRelayKey(info.headers.body); key && rtpf_) {
        rtpf_->PressKey(*key);
    }
}

void TSIPUDPThread::StartRelay() {
    std::shared_ptr<TRTPReceiveQX> previous = std::move(rtpf_);
    if (previous && !previous->finished()) {
        previous->SetStopped();
    }
    try {
        // The new relay waits on its own thread until the previous one has stopped its phones.
        rtpf_ = hooks_.relays(media_, config_.sipzoneid, {caller_, config_.userid}, previous);
    } catch (const std::exception& error) {
        rtpf_ = std::move(previous);
        WriteLog(std::string("SIPUDPThread: Error processing socket: ") + error.what());
        WriteLogStackTrace();
    }
}

// Ends our side of the call: the caller gets a BYE, the relay stops its phones.
void TSIPUDPThread::EndCall(const std::string& why) {
    WriteLog(Prefix() + " : Ending the call of " + caller_ + ": " + why);
    SendBye();
    WriteLog("Stopping media session");
    if (rtpf_) {
        rtpf_->SetStopped();
    }
    StopConnectSound();
    dialog_.reset();
    lastinviteanswer_.clear();
}

void TSIPUDPThread::SendBye() {
    const auto destination = Resolve(NextHopOf(*dialog_));
    if (!destination) {
        return;
    }
    const std::string branch = NewBranch();
    const int cseq = dialog_->localcseq++;
    const auto text = BuildDialogBye(address_, *dialog_, branch, cseq);
    if (!SendBuilt(text, "BYE", *destination, true)) {
        return;
    }
    SipClientTransactions::Sent sent;
    sent.method = "BYE";
    sent.callid = dialog_->callid;
    sent.cseq = cseq;
    sent.branch = branch;
    sent.destination = *destination;
    sent.text = *text;
    sent.retransmit = true;
    transactions_.Add(std::move(sent), Now());
}

// A caller that vanished without BYE (a crash, a lost network) must not leave the phones
// listening: no RTP for SIPMediaTimeout seconds ends the call, unless the caller holds it.
void TSIPUDPThread::EndSilentCall() {
    const int timeout = settings_.Current().sipMediaTimeout;
    if (!dialog_ || !rtpf_ || timeout <= 0 || held_ || awaitingack_) {
        return;
    }
    const Clock::time_point last = std::max(rtpf_->lastmedia(), mediasince_);
    if (Now() - last <= std::chrono::seconds(timeout)) {
        return;
    }
    rtpf_->MarkCallerSilent();
    EndCall("no audio from the caller for " + std::to_string(timeout) + " s");
}

// The connect sound goes to the media of the call it belongs to, and nowhere else.
void TSIPUDPThread::PlayConnectSound() {
    if (!config_.playconnectsoundfile || !hooks_.sounds) {
        return;
    }
    if (media_.address.empty() || media_.port <= 0 || held_) {
        WriteLog(Prefix() + " : No media address for the connect sound");
        return;
    }
    ConnectSound sound;
    sound.host = media_.address;
    sound.port = media_.port;
    sound.rtpportcnt = 1;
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

// The address the caller's media should reach us at: the one our route to the caller's media
// takes, else the agent's own.
std::string TSIPUDPThread::SdpAddress() const {
    if (!media_.address.empty() && media_.address != "0.0.0.0") {
        return LocalAddressToward(media_.address, media_.port);
    }
    return address_.localip;
}

}  // namespace zentrana
