#pragma once

#include <chrono>
#include <optional>

namespace zentrana {

// Which REGISTER a user agent sends now, if any.
enum class RegisterDue {
    None,
    // The agent's very first REGISTER, which starts its Call-ID and rinstance.
    First,
    // The binding is 10 seconds from the end of its held lifetime.
    Refresh,
    // A refresh went unanswered for 10 seconds while the binding still holds.
    Retry,
    // No binding holds and the last REGISTER went unanswered for 30 seconds.
    Repeat,
    // The wait after refused credentials or a failure response is over.
    AfterBackoff,
};

// Every REGISTER after the first is sent in the refresh form.
bool IsRefresh(RegisterDue due);

// What the agent does with a 401 or 407 to its REGISTER.
enum class ChallengeAction {
    // Send the REGISTER again with credentials for this challenge.
    AnswerWithCredentials,
    // The credentials just sent were refused: log it once; the next attempt waits.
    Refused,
    // No REGISTER awaits an answer (a late duplicate): nothing to do.
    Ignore,
};

enum class RegistrationStatus {
    // No binding, and nothing has failed since the last success.
    Unregistered,
    // A binding holds now.
    Registered,
    // No binding: the registrar refused the credentials.
    Refused,
    // No binding: the registrar answered with a failure (403, 404, 5xx, ...).
    Rejected,
};

// Decides when a user agent sends REGISTER and whether its registration holds. It does no I/O
// and reads no clock: the agent passes the time of every event, so a registrar that refuses it
// cannot make it send faster than the policy allows, and its status never outlives a binding.
//
// The agent asks SendDue on every pass and tells Sent of each REGISTER it sends; it tells
// OnChallenge, OnSuccess or OnFailure of each final answer to the last REGISTER it sent. Answers
// to an earlier REGISTER (an older CSeq) are the agent's to drop: a late challenge to a plain
// REGISTER would otherwise read as a refusal of the credentials sent since.
//
// A healthy agent sends its first REGISTER at once, answers each challenge with credentials,
// refreshes 10 seconds before the granted lifetime (held to 30 .. 600 s) runs out, and sends an
// unanswered refresh again every 10 seconds while the binding holds. Without a binding, an
// unanswered REGISTER is repeated every 30 seconds. Refused credentials and failure responses
// make the next attempt wait 30 seconds, twice as long after each further failure up to 15
// minutes, and never less than the registrar's Retry-After; a success ends the wait.
class RegistrationPolicy {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    RegisterDue SendDue(TimePoint now) const;
    void Sent(TimePoint now, bool withCredentials);

    // A challenge is answered when the REGISTER it answers carried no credentials, or once
    // when it says its nonce was stale; any other challenge refuses the credentials just sent.
    ChallengeAction OnChallenge(TimePoint now, bool stale);
    // A 200: the binding holds for expires seconds (30 when the answer names none).
    void OnSuccess(TimePoint now, int expires);
    // A final answer of 300 or more that is not a challenge; retryAfter in seconds, -1 when the
    // answer has none. A failed refresh leaves the binding until its lifetime runs out.
    void OnFailure(TimePoint now, int status, int retryAfter);

    // A binding granted by the registrar has not run out.
    bool Registered(TimePoint now) const;
    RegistrationStatus Status(TimePoint now) const;
    // How long the last refusal or failure made the next attempt wait; zero since a success.
    std::chrono::seconds BackoffDelay() const { return wait_; }

  private:
    void BackOff(TimePoint now, int retryAfter);

    bool started_ = false;
    // The last REGISTER sent has no final answer yet.
    bool awaiting_ = false;
    bool lastWithCredentials_ = false;
    // The credentials out answer a stale challenge; a second stale one in a row refuses them.
    bool answeredStale_ = false;
    TimePoint lastSent_{};

    std::optional<TimePoint> grantedAt_;
    TimePoint bindingEnd_{};
    unsigned heldLifetime_ = 0;

    std::optional<TimePoint> backoffEnd_;
    std::chrono::seconds backoffStep_{0};
    std::chrono::seconds wait_{0};
    RegistrationStatus trouble_ = RegistrationStatus::Unregistered;
};

}  // namespace zentrana
