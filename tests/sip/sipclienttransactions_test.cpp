/*
 * Tests the client-transaction table. A response must match a sent request only when its source
 * endpoint, Via branch, CSeq number and method, and Call-ID all agree. A provisional response must
 * stop retransmission, and a final one must end the transaction. An unanswered request must be
 * resent on a schedule that doubles from 500 ms, caps at 4 s and stops after 32 s. Each test adds
 * one BYE and drives the table with explicit time points, so no real clock is involved.
 */
#include "service/sip/sipclienttransactions.h"

#include <gtest/gtest.h>

#include <string>

namespace zentrana {
namespace {

using namespace std::chrono_literals;
using Clock = SipClientTransactions::Clock;

// Matching compares the address and the port, as the otherport case shows.
const asio::ip::udp::endpoint kProxy(asio::ip::make_address_v4("10.0.0.5"), 5060);

SipClientTransactions::Sent Bye() {
    SipClientTransactions::Sent sent;
    sent.method = "BYE";
    sent.callid = "call-1";
    sent.cseq = 1;
    sent.branch = "z9hG4bK-ours";
    sent.destination = kProxy;
    sent.text = "BYE ...";
    // Turns on the retransmission schedule that the last test measures.
    sent.retransmit = true;
    return sent;
}

// Builds a response from raw SIP text, so each field under test comes from the parsed headers.
TSIPResponse Response(int status, const std::string& cseq, const std::string& branch,
                      const std::string& callid = "call-1") {
    return ParseSIPMessage("SIP/2.0 " + std::to_string(status) +
                           " X\r\nVia: SIP/2.0/UDP 10.0.0.20:5070;branch=" + branch +
                           "\r\nCall-ID: " + callid + "\r\nCSeq: " + cseq + "\r\n\r\n");
}

TEST(SipClientTransactions, AResponseCountsOnlyWhenItAnswersWhatWeSent) {
    const asio::ip::udp::endpoint stranger(asio::ip::make_address_v4("10.0.0.66"), 5060);
    const asio::ip::udp::endpoint otherport(asio::ip::make_address_v4("10.0.0.5"), 5061);
    const struct {
        const char* what;
        TSIPResponse response;
        asio::ip::udp::endpoint from;
        bool matches;
    } cases[] = {
        {"the answer", Response(200, "1 BYE", "z9hG4bK-ours"), kProxy, true},
        {"from a stranger", Response(200, "1 BYE", "z9hG4bK-ours"), stranger, false},
        {"from another port", Response(200, "1 BYE", "z9hG4bK-ours"), otherport, false},
        {"another branch", Response(200, "1 BYE", "z9hG4bK-guess"), kProxy, false},
        {"another CSeq", Response(200, "2 BYE", "z9hG4bK-ours"), kProxy, false},
        {"another method", Response(200, "1 INVITE", "z9hG4bK-ours"), kProxy, false},
        {"another call", Response(200, "1 BYE", "z9hG4bK-ours", "call-2"), kProxy, false},
    };
    for (const auto& c : cases) {
        // A fresh table per case: a successful match ends the transaction, and the later cases
        // must not depend on that.
        SipClientTransactions transactions;
        transactions.Add(Bye(), Clock::time_point{});
        EXPECT_EQ(transactions.Match(c.response, c.from, Clock::time_point{} + 1s).has_value(),
                  c.matches)
            << c.what;
    }
}

TEST(SipClientTransactions, AFinalAnswerEndsTheTransactionAndAProvisionalOneItsRepeats) {
    SipClientTransactions transactions;
    const Clock::time_point start{};
    transactions.Add(Bye(), start);
    // The provisional 100 arrives at once. Ten seconds later nothing is due, though the 500 ms
    // timer would otherwise have fired.
    ASSERT_TRUE(transactions.Match(Response(100, "1 BYE", "z9hG4bK-ours"), kProxy, start));
    EXPECT_TRUE(transactions.Due(start + 10s).empty());
    ASSERT_TRUE(transactions.Match(Response(200, "1 BYE", "z9hG4bK-ours"), kProxy, start));
    // The repeated 200 no longer matches, because the first final answer removed the transaction.
    EXPECT_FALSE(transactions.Match(Response(200, "1 BYE", "z9hG4bK-ours"), kProxy, start));
    EXPECT_TRUE(transactions.empty());
}

TEST(SipClientTransactions, AnUnansweredRequestIsSentAgainDoublingUpTo4sFor32s) {
    SipClientTransactions transactions;
    const Clock::time_point start{};
    transactions.Add(Bye(), start);
    std::vector<Clock::duration> sent;
    // Polling in 50 ms steps hits every due time exactly, because each one is a multiple of 50 ms.
    for (auto now = start; now < start + 40s; now += 50ms) {
        for (const auto& due : transactions.Due(now)) {
            (void)due;
            sent.push_back(now - start);
        }
    }
    // The gaps are 1 s, 2 s, 4 s, then 4 s each time: 500, 1500, 3500, 7500, up to 31500 ms. That
    // makes ten sends. The next one would fall at 35500 ms, past 32 s, so it never comes and the
    // table is empty by 40 s.
    const std::vector<Clock::duration> expected = {500ms,   1500ms,  3500ms,  7500ms,  11500ms,
                                                   15500ms, 19500ms, 23500ms, 27500ms, 31500ms};
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(transactions.empty());
}

}  // namespace
}  // namespace zentrana
