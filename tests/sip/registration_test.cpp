/*
 * Checks the pure helpers of the SIP agent. They hold the granted registration lifetime to 30..600
 * s and decide when a refresh, or a retry of an unanswered refresh, is due. They take the caller
 * from a From line and match it against the allowed extensions, make datagram text fit to log, and
 * give the reason a received message cannot be handled.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "service/sip/registrationtiming.h"
#include "service/sip/sipcaller.h"
#include "service/sip/sipdatagram.h"

namespace zentrana {
namespace {

using std::chrono::milliseconds;

// Anything below 30, zero and negative values included, gives 30; anything above 600 gives 600;
// values between pass unchanged.
TEST(RegisterTimeout, GrantedLifetimeIsHeldBetweenThirtyAndSixHundredSeconds) {
    const struct {
        int expires;
        unsigned timeout;
    } cases[] = {
        {0, 30},    {20, 30},   {30, 30},    {31, 31}, {120, 120},
        {599, 599}, {600, 600}, {3600, 600}, {-5, 30},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegisterTimeoutFor(c.expires), c.timeout) << "expires " << c.expires;
    }
}

// A registered agent is due once more than timeout minus 10 s has passed (for 120 s, 110,000 ms is
// not yet due and 110,600 ms is). An unregistered one is due once more than 30 s has passed,
// whatever its timeout.
TEST(RegisterRefresh, RegisteredRefreshesTenSecondsEarlyUnregisteredEveryThirty) {
    const struct {
        bool registered;
        unsigned timeout;
        long long elapsedMs;
        bool due;
    } cases[] = {
        {true, 120, 110'000, false}, {true, 120, 110'600, true},  {true, 30, 20'000, false},
        {true, 30, 20'500, true},    {true, 600, 590'000, false}, {true, 600, 591'000, true},
        {false, 600, 30'000, false}, {false, 600, 30'500, true},  {false, 30, 25'000, false},
        {true, 600, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RefreshDue(c.registered, c.timeout, milliseconds(c.elapsedMs)), c.due)
            << "registered " << c.registered << " timeout " << c.timeout << " elapsed "
            << c.elapsedMs;
    }
}

// A retry needs all three: registered, no answer received, and more than 200 passes, so 200 passes
// are not yet due and 201 are.
TEST(RegisterRefresh, OnlyARegisteredAgentRetriesAnUnansweredRefreshAfterTwoHundredPasses) {
    const struct {
        bool registered;
        bool received;
        int passes;
        bool due;
    } cases[] = {
        {true, false, 201, true},
        {true, false, 200, false},
        {true, true, 500, false},
        {false, false, 500, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RetryDue(c.registered, c.received, c.passes), c.due)
            << c.registered << c.received << c.passes;
    }
}

// The user part after sip:, in any case, and before @ is upper-cased; without a user part or a SIP
// URI the caller is empty.
TEST(Caller, IsTheUpperCaseUserPartOfTheFromLine) {
    const struct {
        const char* fromline;
        const char* caller;
    } cases[] = {
        {"From: <sip:2000@10.0.0.1>;tag=ab", "2000"},
        {"From: \"Desk\" <SIP:alice@host:5060>;tag=1", "ALICE"},
        {"From: <sip:10.0.0.1>;tag=1", ""},
        {"From: nobody", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallerOf(c.fromline), c.caller) << c.fromline;
    }
}

// Whole names are compared, so 200 does not match 2000; an empty list admits nobody unless the
// last argument is true.
TEST(Caller, IsComparedWithTheAllowedExtensionsWithoutRegardToCase) {
    const std::vector<std::string> allowed{"2000", "Alice"};
    EXPECT_TRUE(IsAllowedCaller("2000", allowed, false));
    EXPECT_TRUE(IsAllowedCaller("ALICE", allowed, false));
    EXPECT_FALSE(IsAllowedCaller("3000", allowed, false));
    EXPECT_FALSE(IsAllowedCaller("200", allowed, false));
    EXPECT_FALSE(IsAllowedCaller("2000", {}, false));
    EXPECT_TRUE(IsAllowedCaller("3000", {}, true));
}

TEST(Datagram, LoggedTextIsCutAndShowsNoControlBytes) {
    EXPECT_EQ(LoggableText("OPTIONS\r\n\tx"), "OPTIONS\r\n\tx");
    // NUL, ESC and the byte FF become ?, while CR, LF and tab pass unchanged.
    EXPECT_EQ(LoggableText(std::string("a\0b\x1b\xff", 5)), "a?b??");
    EXPECT_EQ(LoggableText(std::string(5000, 'x'), 10), std::string(10, 'x') + "...");
}

// Malformed are a cut header, a missing CSeq, a Content-Length of 99999 beyond the body, and
// binary bytes; an INVITE whose Content-Length of 3 matches its body v=0 is not.
TEST(Datagram, MessagesThatCannotBeHandledAreNamed) {
    const std::string good =
        "OPTIONS sip:1@h SIP/2.0\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";
    const struct {
        std::string text;
        bool malformed;
    } cases[] = {
        {good, false},
        {"OPTIONS sip:1@h SIP/2.0\r\nCSeq: 1 OPTIONS\r\nContent-Len", true},
        {"OPTIONS sip:1@h SIP/2.0\r\nContent-Length: 0\r\n\r\n", true},
        {"OPTIONS sip:1@h SIP/2.0\r\nCSeq: 1 OPTIONS\r\nContent-Length: 99999\r\n\r\nv=0", true},
        {"INVITE sip:1@h SIP/2.0\r\nCSeq: 1 INVITE\r\nContent-Length: 3\r\n\r\nv=0", false},
        {std::string("\x01\x02\xff\r\n", 5), true},
    };
    for (const auto& c : cases) {
        const TSIPResponse parsed = ParseSIPMessage(c.text);
        EXPECT_EQ(MalformedReason(c.text, parsed).has_value(), c.malformed) << c.text;
    }
}

}  // namespace
}  // namespace zentrana
