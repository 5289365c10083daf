// The registration side of a SIP user agent: when it sends REGISTER, how it answers challenges,
// and what the answers mean for its status. The decisions are RegistrationPolicy's; this file
// turns them into messages and log lines.

#include "service/host/qxlogging.h"
#include "service/sip/sipdigest.h"
#include "service/sip/sipids.h"
#include "service/sip/sipudpthread.h"

namespace zentrana {

namespace {

// Any response from here up that is not a 401 or 407 counts as a failure; a 302 and a 503 both go
// to OnFailure and its backoff.
constexpr int kFirstFailureStatus = 300;

}  // namespace

// Runs on every pass. Nothing is sent until the SIP server has resolved. RegistrationPolicy says
// whether a first REGISTER, a refresh or nothing is due.
void TSIPUDPThread::RegisterWhenDue() {
    if (!server_) {
        return;
    }
    const Clock::time_point now = Now();
    const RegisterDue due = registration_.SendDue(now);
    if (due == RegisterDue::None) {
        return;
    }
    // A first registration starts afresh, with a new rinstance in the Contact line and a new
    // Call-ID. Refreshes and retries keep both.
    if (due == RegisterDue::First) {
        address_.rinstance = NewTag();
        callid_ = NewCallID();
        WriteLog(Prefix() + " : Registering extension");
    }
    // Every REGISTER gets a new From tag. fromtag_ is also the To tag that OPTIONS and NOTIFY
    // answers outside a call carry.
    fromtag_ = NewTag();
    SendRegister(IsRefresh(due), std::nullopt);
    registration_.Sent(now, false);
}

// Each attempt gets a new branch. With a challenge, nonceuse_ must already hold this answer's
// cnonce and nc; AnswerChallenge sets it just before calling.
void TSIPUDPThread::SendRegister(bool refresh, const std::optional<DigestChallenge>& challenge) {
    branch_ = NewBranch();
    const RegisterIds ids{fromtag_, branch_, callid_, cseq_};
    const auto text =
        challenge ? BuildAuthorizedRegister(address_, ids, *challenge, config_.password, nonceuse_)
                  : BuildRegister(address_, ids, refresh);
    const Endpoint server = ServerEndpoint();
    // Only the newest REGISTER is answered: an answer to an older one is stale.
    transactions_.Forget("REGISTER");
    // Only a REGISTER that was actually sent is tracked, so a refused text leaves no transaction
    // to retransmit or match.
    if (SendBuilt(text, "REGISTER", server, true)) {
        SipClientTransactions::Sent sent;
        sent.method = "REGISTER";
        sent.callid = callid_;
        sent.cseq = cseq_;
        sent.branch = branch_;
        sent.destination = server;
        sent.text = *text;
        transactions_.Add(std::move(sent), Now());
    }
    // CSeq advances even when nothing went out, so no two REGISTERs of one Call-ID share a number.
    ++cseq_;
}

void TSIPUDPThread::HandleRegisterResponse(const TSIPResponse& response) {
    const int status = response.statuscode;
    const Clock::time_point now = Now();
    if (status < 200) {
        return;
    }
    if (status == 200) {
        registration_.OnSuccess(now, response.expires);
        UpdateRegistered();
        return;
    }
    if (status == 401 || status == 407) {
        switch (registration_.OnChallenge(now, response.headers.stale)) {
            case ChallengeAction::AnswerWithCredentials:
                AnswerChallenge(response);
                break;
            case ChallengeAction::Refused:
                WriteLog(Prefix() +
                         " : The SIP server refused the extension's credentials; "
                         "trying again in " +
                         std::to_string(registration_.BackoffDelay().count()) + " s");
                break;
            case ChallengeAction::Ignore:
                break;
        }
        UpdateRegistered();
        return;
    }
    if (status >= kFirstFailureStatus) {
        registration_.OnFailure(now, status, response.headers.retryafter);
        // A 404 before any success means the server does not know the extension. Once registered,
        // a 404 is logged by its number like other failures.
        if (status == 404 && !registered_) {
            WriteLog(Prefix() + " : SIP extension not configured on server");
        } else {
            WriteLog(Prefix() + " : Status Code - " + std::to_string(status));
        }
        WriteLog(Prefix() + " : Registering again in " +
                 std::to_string(registration_.BackoffDelay().count()) + " s");
        UpdateRegistered();
    }
}

void TSIPUDPThread::AnswerChallenge(const TSIPResponse& challenge) {
    if (!IsMd5Algorithm(challenge.headers.algorithm)) {
        // An answer we cannot compute would only be refused; wait as after a refusal.
        WriteLog(Prefix() + " : The SIP server asks for digest algorithm " +
                 challenge.headers.algorithm + ", which is not supported");
        registration_.OnFailure(Now(), challenge.statuscode, -1);
        return;
    }
    WriteLog(Prefix() + " : Registering extension with security credentials");
    // nc counts uses of one nonce. For example, two challenges with nonce "a" give nc 1 and then
    // 2, and a following nonce "b" gives 1 again.
    if (challenge.nonce != lastnonce_) {
        lastnonce_ = challenge.nonce;
        noncecount_ = 0;
    }
    DigestChallenge digest{challenge.realm, challenge.nonce, challenge.opaque,
                           challenge.statuscode == 407};
    digest.qop = challenge.headers.qop;
    digest.algorithm = challenge.headers.algorithm;
    nonceuse_ = DigestNonceUse{NewCnonce(), static_cast<unsigned>(++noncecount_)};
    SendRegister(false, digest);
    // The flag marks this send as an answer with credentials rather than a plain REGISTER.
    registration_.Sent(Now(), true);
}

void TSIPUDPThread::UpdateRegistered() {
    registered_ = registration_.Registered(Now());
}

}  // namespace zentrana
