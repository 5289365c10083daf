#pragma once

#include <asio/ip/udp.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "service/sip/sipmessage.h"

namespace zentrana {

// The requests an agent has sent and not yet seen answered (its REGISTER, its BYEs), so that a
// response acts only when it answers one of them: same Call-ID, CSeq number and method, top Via
// branch, and from the address and port the request went to. Requests over UDP are sent again
// at 0.5 s, doubling up to 4 s, until a final answer or 32 s (RFC 3261 17.1.2).
class SipClientTransactions {
  public:
    using Clock = std::chrono::steady_clock;

    struct Sent {
        std::string method;  // upper case
        std::string callid;
        int cseq = 0;
        std::string branch;
        asio::ip::udp::endpoint destination;
        std::string text;
        // Sent again while unanswered; REGISTER has its own repeat.
        bool retransmit = false;
        Clock::time_point first;
        Clock::time_point next;
        Clock::duration interval{};
    };

    void Add(Sent sent, Clock::time_point now);
    // The request that response answers, coming from `from`, or nullopt. A final answer (200 and
    // above) ends the transaction; a provisional one stops the retransmissions.
    std::optional<Sent> Match(const TSIPResponse& response, const asio::ip::udp::endpoint& from,
                              Clock::time_point now);
    // The requests due to be sent again now; those that waited 32 s are given up.
    std::vector<Sent> Due(Clock::time_point now);
    // Forgets every request of the method (a new REGISTER replaces the one before).
    void Forget(const std::string& method);
    bool empty() const { return sent_.empty(); }

  private:
    std::vector<Sent> sent_;
};

}  // namespace zentrana
