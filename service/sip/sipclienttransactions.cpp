/*
 * Keeps the agent's unanswered client requests in one vector in send order. Add stamps a request
 * with its first timer, Match pairs a response with one request and then ends it or quiets its
 * resends, Due drops the expired ones and hands back those whose timer has run out, and Forget
 * drops every request of one method.
 */
#include "service/sip/sipclienttransactions.h"

#include <algorithm>

namespace zentrana {

namespace {

using namespace std::chrono_literals;

constexpr auto kFirstInterval = 500ms;
constexpr auto kLongestInterval = 4s;
constexpr auto kTransactionLifetime = 32s;
// A flood of our own requests is impossible; this only bounds the list against a fault.
constexpr std::size_t kMostPending = 64;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return text;
}

// Turns IPv4-mapped IPv6 addresses (::ffff:a.b.c.d) into plain IPv4 before comparing, so a reply
// read on a dual-stack socket still matches a request sent to the IPv4 address.
bool SameSource(const asio::ip::udp::endpoint& a, const asio::ip::udp::endpoint& b) {
    const auto v4 = [](const asio::ip::address& address) {
        if (address.is_v6() && address.to_v6().is_v4_mapped()) {
            return asio::ip::address(
                asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()));
        }
        return address;
    };
    return v4(a.address()) == v4(b.address()) && a.port() == b.port();
}

}  // namespace

void SipClientTransactions::Add(Sent sent, Clock::time_point now) {
    sent.method = Upper(sent.method);
    sent.first = now;
    sent.interval = kFirstInterval;
    sent.next = now + kFirstInterval;
    // When the list is full, the oldest request is dropped; it is the front one, as requests are
    // appended.
    if (sent_.size() >= kMostPending) {
        sent_.erase(sent_.begin());
    }
    sent_.push_back(std::move(sent));
}

std::optional<SipClientTransactions::Sent> SipClientTransactions::Match(
    const TSIPResponse& response, const asio::ip::udp::endpoint& from, Clock::time_point now) {
    const std::string method = Upper(response.command);
    const auto found = std::find_if(sent_.begin(), sent_.end(), [&](const Sent& sent) {
        return sent.method == method && sent.cseq == response.cseq &&
               sent.callid == response.callid && sent.branch == response.headers.viabranch &&
               SameSource(sent.destination, from) && now - sent.first < kTransactionLifetime;
    });
    if (found == sent_.end()) {
        return std::nullopt;
    }
    // A copy is returned because the entry may be erased next; after a provisional answer the
    // entry stays, so a later final answer can still match it.
    Sent matched = *found;
    if (response.statuscode >= 200) {
        sent_.erase(found);
    } else {
        found->retransmit = false;
    }
    return matched;
}

std::vector<SipClientTransactions::Sent> SipClientTransactions::Due(Clock::time_point now) {
    std::erase_if(sent_,
                  [&](const Sent& sent) { return now - sent.first >= kTransactionLifetime; });
    std::vector<Sent> due;
    for (Sent& sent : sent_) {
        if (sent.retransmit && now >= sent.next) {
            // The gaps between sends run 500 ms, then 1 s, 2 s and 4 s, and 4 s from then on.
            sent.interval = std::min<Clock::duration>(sent.interval * 2, kLongestInterval);
            sent.next = now + sent.interval;
            due.push_back(sent);
        }
    }
    return due;
}

void SipClientTransactions::Forget(const std::string& method) {
    const std::string wanted = Upper(method);
    std::erase_if(sent_, [&](const Sent& sent) { return sent.method == wanted; });
}

}  // namespace zentrana
