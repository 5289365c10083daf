/*
 * Drives RegistrationPolicy as the SIP agent does, against scripted registrars, to check when
 * REGISTERs go out and what state results. RegistrationRun advances time in 50 ms passes and sends
 * whenever SendDue asks for it. It feeds each reply back at the same instant through OnChallenge,
 * OnSuccess or OnFailure, and a challenge answered with credentials leads to a second send in the
 * same pass. Registrar functions choose replies from the time and from whether credentials were
 * sent. Tests compare the times of uncredentialed attempts, the status, the registration and the
 * backoff delay.
 */
#include "service/sip/registrationpolicy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace zentrana {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using TimePoint = RegistrationPolicy::TimePoint;

// An arbitrary start: the policy must only compare times it was given.
const TimePoint kStart = TimePoint{} + std::chrono::hours(1000);

// What a simulated registrar answers to one REGISTER; nothing when it stays silent.
struct RegistrarReply {
    // A scripted answer, status 200 unless set: stale marks a challenge whose nonce has gone
    // stale, expires is the granted lifetime, and retryAfter is handed to OnFailure, -1 when a
    // case sets none.
    int status = 200;
    bool stale = false;
    int expires = 0;
    int retryAfter = -1;
};

// One REGISTER as sent: its time from the start and whether it answered a challenge.
struct RegisterSent {
    milliseconds at;
    bool withCredentials;
};

using Registrar =
    std::function<std::optional<RegistrarReply>(milliseconds at, bool withCredentials)>;

// Drives a policy as the agent does: a pass every 50 ms, every answer at once.
class RegistrationRun {
  public:
    explicit RegistrationRun(Registrar registrar) : registrar_(std::move(registrar)) {}

    // Continues from where the last call stopped, so successive calls extend one timeline. end
    // itself is not a pass, so RunUntil(seconds(60)) ends with the pass at 59,950 ms.
    void RunUntil(milliseconds end) {
        for (; elapsed_ < end; elapsed_ += milliseconds(50)) {
            if (policy_.SendDue(Now()) != RegisterDue::None) {
                // Each new send may answer at most four challenges with credentials within its
                // pass.
                answersInPass_ = 0;
                Send(false);
            }
        }
    }

    TimePoint Now() const { return kStart + elapsed_; }
    const RegistrationPolicy& policy() const { return policy_; }
    const std::vector<RegisterSent>& sent() const { return sent_; }
    int refusals() const { return refusals_; }

    // When the REGISTERs without credentials went out, in milliseconds from the start.
    std::vector<long long> Attempts() const {
        // Only sends without credentials are new attempts; sends with credentials answer a
        // challenge within the same pass.
        std::vector<long long> times;
        for (const RegisterSent& one : sent_) {
            if (!one.withCredentials) {
                times.push_back(one.at.count());
            }
        }
        return times;
    }

  private:
    void Send(bool withCredentials) {
        // The policy learns of the send before the registrar replies, so the reply finds a
        // REGISTER outstanding.
        policy_.Sent(Now(), withCredentials);
        sent_.push_back({elapsed_, withCredentials});
        const std::optional<RegistrarReply> reply = registrar_(elapsed_, withCredentials);
        // A silent registrar leaves the REGISTER outstanding, and SendDue in a later pass decides
        // when to send again.
        if (!reply) {
            return;
        }
        // 401 and 407 are both challenges; every status other than these and 200 is a failure.
        if (reply->status == 401 || reply->status == 407) {
            const ChallengeAction action = policy_.OnChallenge(Now(), reply->stale);
            refusals_ += action == ChallengeAction::Refused ? 1 : 0;
            // A policy that answered every challenge would recurse without end here.
            if (action == ChallengeAction::AnswerWithCredentials && ++answersInPass_ <= 4) {
                Send(true);
            }
        } else if (reply->status == 200) {
            policy_.OnSuccess(Now(), reply->expires);
        } else {
            policy_.OnFailure(Now(), reply->status, reply->retryAfter);
        }
    }

    Registrar registrar_;
    RegistrationPolicy policy_;
    milliseconds elapsed_{0};
    std::vector<RegisterSent> sent_;
    int refusals_ = 0;
    int answersInPass_ = 0;
};

// Returns milliseconds so that lengths share one type with the run's clock.
constexpr milliseconds Minutes(int count) {
    return std::chrono::minutes(count);
}

// A registrar that challenges every REGISTER without credentials and answers credentials with
// what credentials(time) gives.
Registrar Challenging(std::function<std::optional<RegistrarReply>(milliseconds)> credentials) {
    return [credentials](milliseconds at, bool withCredentials) -> std::optional<RegistrarReply> {
        if (!withCredentials) {
            return RegistrarReply{.status = 401};
        }
        return credentials(at);
    };
}

Registrar Always(std::optional<RegistrarReply> reply) {
    return [reply](milliseconds, bool) { return reply; };
}

// A registrar that answers the first REGISTER and none after it.
Registrar AnsweringOnce(RegistrarReply reply) {
    // The answered flag lives in the lambda, so every copy of the returned Registrar starts
    // unanswered.
    return [reply, answered = false](milliseconds, bool) mutable -> std::optional<RegistrarReply> {
        if (answered) {
            return std::nullopt;
        }
        answered = true;
        return reply;
    };
}

// With 120 s granted, attempts are 110.5 s apart. With a wrong password the gaps are 30, 60, 120
// and 240 s, so the next attempt would fall at 930 s. Retry-After 120 raises the first three gaps
// (30, 60 and 120 s) to 120 s, then doubling gives 240 s, hence 600,000. For 503 the gaps double
// to 480 s and then stay at 900 s, 15 minutes. Without any answer, attempts are 30.5 s apart.
TEST(RegistrationPolicy, AttemptTimesFollowTheRegistrarsAnswers) {
    const struct {
        const char* what;
        Registrar registrar;
        milliseconds length;
        std::vector<long long> attempts;
        RegistrationStatus status;
    } cases[] = {
        {"accepted for 120 s: refreshed 10 s before the end",
         Challenging([](milliseconds) { return RegistrarReply{.status = 200, .expires = 120}; }),
         Minutes(10),
         {0, 110'500, 221'000, 331'500, 442'000, 552'500},
         RegistrationStatus::Registered},
        {"wrong password: 30 s, doubling",
         Challenging([](milliseconds) { return RegistrarReply{.status = 401}; }),
         Minutes(10),
         {0, 30'000, 90'000, 210'000, 450'000},
         RegistrationStatus::Refused},
        {"403 with Retry-After 120: never before it, doubling beyond it",
         Always(RegistrarReply{.status = 403, .retryAfter = 120}),
         milliseconds(600'050),
         {0, 120'000, 240'000, 360'000, 600'000},
         RegistrationStatus::Rejected},
        {"503: doubling up to 15 minutes",
         Always(RegistrarReply{.status = 503}),
         Minutes(61),
         {0, 30'000, 90'000, 210'000, 450'000, 930'000, 1'830'000, 2'730'000, 3'630'000},
         RegistrationStatus::Rejected},
        {"accepted for an hour, then silent: the refresh is retried every 10 s",
         AnsweringOnce({.status = 200, .expires = 3600}),
         seconds(620),
         {0, 590'500, 600'550, 610'600},
         RegistrationStatus::Registered},
        {"no answer at all: every 30 s",
         Always(std::nullopt),
         milliseconds(125'000),
         {0, 30'500, 61'000, 91'500, 122'000},
         RegistrationStatus::Unregistered},
        {"404 of an unknown extension",
         Always(RegistrarReply{.status = 404}),
         Minutes(4),
         {0, 30'000, 90'000, 210'000},
         RegistrationStatus::Rejected},
    };
    // With an hour granted, the refresh goes out at 590.5 s, matching a lifetime held at 600 s. It
    // then repeats 10,050 ms apart on the 50 ms grid, and the status is still Registered at 620 s.
    for (const auto& c : cases) {
        RegistrationRun run(c.registrar);
        run.RunUntil(c.length);
        EXPECT_EQ(run.Attempts(), c.attempts) << c.what;
        EXPECT_EQ(run.policy().Status(run.Now()), c.status) << c.what;
    }
}

// Five attempts of two sends each make ten, within 12, and after the fourth gap of 240 s the delay
// has doubled to 480 s.
TEST(RegistrationPolicy, WrongPasswordSendsAHandfulOfRegistersInTenMinutes) {
    RegistrationRun run(Challenging([](milliseconds) { return RegistrarReply{.status = 401}; }));
    run.RunUntil(Minutes(10));
    EXPECT_LE(run.sent().size(), 12u);
    // Each attempt answers its challenge once and is refused once.
    EXPECT_EQ(run.refusals(), static_cast<int>(run.Attempts().size()));
    EXPECT_EQ(run.sent().size(), 2 * run.Attempts().size());
    EXPECT_FALSE(run.policy().Registered(run.Now()));
    EXPECT_EQ(run.policy().BackoffDelay(), seconds(480));
}

// Three sends in all: the first REGISTER, credentials met by a stale challenge, and credentials
// again, which are accepted.
TEST(RegistrationPolicy, StaleNonceIsAnsweredAgainOnce) {
    // Accepted on the second credentials, after one stale nonce.
    int answered = 0;
    RegistrationRun accepted(Challenging([&](milliseconds) {
        return ++answered == 1 ? RegistrarReply{.status = 401, .stale = true}
                               : RegistrarReply{.status = 200, .expires = 3600};
    }));
    accepted.RunUntil(seconds(1));
    EXPECT_EQ(accepted.sent().size(), 3u);
    EXPECT_TRUE(accepted.policy().Registered(accepted.Now()));

    // A registrar that calls every nonce stale refuses the credentials.
    RegistrationRun alwaysStale(
        Challenging([](milliseconds) { return RegistrarReply{.status = 401, .stale = true}; }));
    // Here the second stale challenge is refused rather than answered, so again there are three
    // sends and one refusal.
    alwaysStale.RunUntil(seconds(1));
    EXPECT_EQ(alwaysStale.sent().size(), 3u);
    EXPECT_EQ(alwaysStale.refusals(), 1);
    EXPECT_EQ(alwaysStale.policy().Status(alwaysStale.Now()), RegistrationStatus::Refused);
}

// Attempts at 0, 30 and 90 s are refused. The one at 210 s falls in the accepting window and is
// granted 300 s, so the refresh comes at 500.5 s. At 505 s the binding, which runs to 510 s, still
// holds, and the delay is back at 30 s.
TEST(RegistrationPolicy, SuccessAfterRefusalStartsTheBackoffAfresh) {
    // Refused until 200 s, accepted for 300 s until 400 s, refused again after that.
    RegistrationRun run(Challenging([](milliseconds at) {
        const bool accepting = at >= seconds(200) && at < seconds(400);
        return accepting ? RegistrarReply{.status = 200, .expires = 300}
                         : RegistrarReply{.status = 401};
    }));
    run.RunUntil(seconds(505));
    EXPECT_TRUE(run.policy().Registered(run.Now()));
    EXPECT_EQ(run.policy().BackoffDelay(), seconds(30));
    run.RunUntil(Minutes(10));
    // The refresh at 500.5 s is refused: 30 s to the next attempt, not the 480 s the refusals
    // before the success had reached.
    EXPECT_EQ(run.Attempts(),
              (std::vector<long long>{0, 30'000, 90'000, 210'000, 500'500, 530'500, 590'500}));
    EXPECT_EQ(run.policy().Status(run.Now()), RegistrationStatus::Refused);
}

// Granted 60 s: the refresh at 50.5 s gets no answer, and the binding ends at exactly 60 s.
// Attempts then follow every 30.5 s, at 81, 111.5, 142 and 172.5 s.
TEST(RegistrationPolicy, BindingThatRunsOutWithoutRefreshIsNoLongerRegistered) {
    RegistrationRun run(AnsweringOnce({.status = 200, .expires = 60}));
    run.RunUntil(milliseconds(59'950));
    EXPECT_TRUE(run.policy().Registered(run.Now()));
    EXPECT_EQ(run.policy().Status(run.Now()), RegistrationStatus::Registered);
    run.RunUntil(seconds(60));
    EXPECT_FALSE(run.policy().Registered(run.Now()));
    EXPECT_EQ(run.policy().Status(run.Now()), RegistrationStatus::Unregistered);
    run.RunUntil(Minutes(3));
    EXPECT_FALSE(run.policy().Registered(run.Now()));
    // The unanswered refresh at 50.5 s is not retried 10 s later, when no binding holds any
    // more, but repeated every 30 s.
    EXPECT_EQ(run.Attempts(),
              (std::vector<long long>{0, 50'500, 81'000, 111'500, 142'000, 172'500}));
}

// A lifetime of 0 is held as 30 s, so the binding ends at 30 s and the refresh is due at 20.5 s,
// not yet at 20 s.
TEST(RegistrationPolicy, AnswerWithoutLifetimeHoldsThirtySeconds) {
    RegistrationPolicy policy;
    policy.Sent(kStart, false);
    policy.OnSuccess(kStart, 0);
    EXPECT_TRUE(policy.Registered(kStart + milliseconds(29'999)));
    EXPECT_FALSE(policy.Registered(kStart + seconds(30)));
    EXPECT_EQ(policy.SendDue(kStart + seconds(20)), RegisterDue::None);
    EXPECT_EQ(policy.SendDue(kStart + milliseconds(20'500)), RegisterDue::Refresh);
}

// Every kind of due send except First counts as a refresh, and None is not one either.
TEST(RegistrationPolicy, OnlyTheFirstRegisterIsNotARefresh) {
    RegistrationPolicy policy;
    EXPECT_EQ(policy.SendDue(kStart), RegisterDue::First);
    EXPECT_FALSE(IsRefresh(RegisterDue::First));
    EXPECT_FALSE(IsRefresh(RegisterDue::None));
    for (const RegisterDue due : {RegisterDue::Refresh, RegisterDue::Retry, RegisterDue::Repeat,
                                  RegisterDue::AfterBackoff}) {
        EXPECT_TRUE(IsRefresh(due));
    }
}

// Once the credentials are refused, nothing is outstanding. The duplicate challenge is ignored,
// and the 503 with Retry-After 3600 leaves the delay at 30 s, so the next attempt is due at 30 s.
TEST(RegistrationPolicy, AnswersToNoOutstandingRegisterChangeNothing) {
    RegistrationPolicy policy;
    policy.Sent(kStart, false);
    EXPECT_EQ(policy.OnChallenge(kStart, false), ChallengeAction::AnswerWithCredentials);
    policy.Sent(kStart, true);
    EXPECT_EQ(policy.OnChallenge(kStart, false), ChallengeAction::Refused);
    // A duplicate of the refusing challenge, and a failure after it, arrive during the wait.
    EXPECT_EQ(policy.OnChallenge(kStart + seconds(1), false), ChallengeAction::Ignore);
    policy.OnFailure(kStart + seconds(1), 503, 3600);
    EXPECT_EQ(policy.BackoffDelay(), seconds(30));
    EXPECT_EQ(policy.SendDue(kStart + seconds(30)), RegisterDue::AfterBackoff);
}

}  // namespace
}  // namespace zentrana
