#include "service/sip/registrationpolicy.h"

#include <algorithm>

#include "service/sip/registrationtiming.h"

namespace zentrana {

namespace {

using std::chrono::seconds;

// As long as the 200 passes of 50 ms that the agent has always waited for a refresh's answer.
constexpr auto kRefreshAnswerWait = seconds(10);
constexpr auto kFirstBackoff = seconds(30);
constexpr auto kLongestBackoff = seconds(900);

std::chrono::milliseconds Between(RegistrationPolicy::TimePoint from,
                                  RegistrationPolicy::TimePoint to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
}

}  // namespace

bool IsRefresh(RegisterDue due) {
    return due != RegisterDue::None && due != RegisterDue::First;
}

RegisterDue RegistrationPolicy::SendDue(TimePoint now) const {
    if (!started_) {
        return RegisterDue::First;
    }
    if (backoffEnd_) {
        return now >= *backoffEnd_ ? RegisterDue::AfterBackoff : RegisterDue::None;
    }
    if (Registered(now)) {
        if (awaiting_) {
            return now - lastSent_ > kRefreshAnswerWait ? RegisterDue::Retry : RegisterDue::None;
        }
        return RefreshDue(true, heldLifetime_, Between(*grantedAt_, now)) ? RegisterDue::Refresh
                                                                          : RegisterDue::None;
    }
    return RefreshDue(false, heldLifetime_, Between(lastSent_, now)) ? RegisterDue::Repeat
                                                                     : RegisterDue::None;
}

void RegistrationPolicy::Sent(TimePoint now, bool withCredentials) {
    started_ = true;
    awaiting_ = true;
    lastWithCredentials_ = withCredentials;
    lastSent_ = now;
    backoffEnd_.reset();
}

ChallengeAction RegistrationPolicy::OnChallenge(TimePoint now, bool stale) {
    if (!awaiting_) {
        return ChallengeAction::Ignore;
    }
    if (!lastWithCredentials_) {
        answeredStale_ = false;
        return ChallengeAction::AnswerWithCredentials;
    }
    // A registrar that calls every fresh nonce stale would otherwise be answered forever.
    if (stale && !answeredStale_) {
        answeredStale_ = true;
        return ChallengeAction::AnswerWithCredentials;
    }
    trouble_ = RegistrationStatus::Refused;
    BackOff(now, -1);
    return ChallengeAction::Refused;
}

void RegistrationPolicy::OnSuccess(TimePoint now, int expires) {
    awaiting_ = false;
    answeredStale_ = false;
    backoffEnd_.reset();
    backoffStep_ = seconds(0);
    wait_ = seconds(0);
    trouble_ = RegistrationStatus::Unregistered;
    heldLifetime_ = RegisterTimeoutFor(expires);
    grantedAt_ = now;
    // A lifetime shorter than the shortest the agent keeps (30 s) is refreshed after 20 s as it
    // always was, so the binding counts until then plus the wait for the refresh's answer:
    // otherwise every such registration would flap to "Not Connected" before its refresh.
    bindingEnd_ = now + std::max(seconds(expires), seconds(heldLifetime_));
}

void RegistrationPolicy::OnFailure(TimePoint now, int status, int retryAfter) {
    if (!awaiting_ || status < 300) {
        return;
    }
    trouble_ = RegistrationStatus::Rejected;
    BackOff(now, retryAfter);
}

bool RegistrationPolicy::Registered(TimePoint now) const {
    return grantedAt_ && now < bindingEnd_;
}

RegistrationStatus RegistrationPolicy::Status(TimePoint now) const {
    return Registered(now) ? RegistrationStatus::Registered : trouble_;
}

void RegistrationPolicy::BackOff(TimePoint now, int retryAfter) {
    awaiting_ = false;
    answeredStale_ = false;
    backoffStep_ =
        backoffStep_ == seconds(0) ? kFirstBackoff : std::min(backoffStep_ * 2, kLongestBackoff);
    wait_ = std::max(backoffStep_, seconds(retryAfter));
    backoffEnd_ = now + wait_;
}

}  // namespace zentrana
