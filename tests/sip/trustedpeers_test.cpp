/*
 * Checks that TrustedPeers trusts a source address only when it matches the server or a listed
 * peer, with host names resolved through a fake DNS that the test controls. FakeDns keeps its map
 * behind a shared pointer, so a resolver handed out earlier sees later Set calls. Tests change
 * names after construction to show that lookups happen only at construction and on Refresh.
 * Splitting of the peer list, a throwing resolver and the log lines for names that do not resolve
 * are checked too.
 */
#include "service/sip/trustedpeers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/audio/logfixture.h"

namespace zentrana {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Addresses = std::vector<asio::ip::address_v4>;

// A DNS of the test's own: names map to addresses, anything else does not resolve.
class FakeDns {
  public:
    // The map lives on the heap and is shared, so every resolver made from this object reads the
    // current entries.
    FakeDns() : names_(std::make_shared<std::map<std::string, Addresses>>()) {}

    void Set(const std::string& name, const std::vector<const char*>& addresses) {
        // operator[] creates the entry if needed, and the clear makes Set replace earlier
        // addresses rather than add to them.
        Addresses& found = (*names_)[name];
        found.clear();
        for (const char* address : addresses) {
            // make_address_v4 throws on text that is not dotted IPv4, so only plain IPv4 strings
            // may be passed here.
            found.push_back(asio::ip::make_address_v4(address));
        }
    }

    TrustedPeers::Resolver Resolver() const {
        // The lambda copies the shared pointer, so the map stays alive as long as the resolver,
        // even after this FakeDns is gone.
        return [names = names_](const std::string& host) {
            const auto found = names->find(host);
            // An unknown name and a name set to an empty list both give an empty result, which is
            // how this fake reports a failed lookup.
            return found == names->end() ? Addresses{} : found->second;
        };
    }

  private:
    std::shared_ptr<std::map<std::string, Addresses>> names_;
};

FakeDns ClusterDns() {
    FakeDns dns;
    dns.Set("cucm.example", {"10.0.0.1", "10.0.0.2"});
    dns.Set("sub.example", {"10.0.1.7"});
    return dns;
}

bool Trusts(const TrustedPeers& peers, const char* source) {
    // make_address accepts IPv4 and IPv6 text, so cases can use sources such as an IPv4-mapped
    // IPv6 address or ::1.
    return peers.Contains(asio::ip::make_address(source));
}

TEST(TrustedPeerEntries, SplitAtCommasWithoutBlanksOrEmptyEntries) {
    EXPECT_THAT(TrustedPeerEntries(" 10.0.0.5 ,, sub.example,\t, "),
                ElementsAre("10.0.0.5", "sub.example"));
    EXPECT_THAT(TrustedPeerEntries(""), IsEmpty());
    EXPECT_THAT(TrustedPeerEntries(" , ,"), IsEmpty());
}

TEST(TrustedPeers, TrustsTheServerAndTheListedPeersOnly) {
    // The rows expect blanks around the server to be ignored, unusable peer entries to be skipped
    // while valid ones still count, an entry with a port not to match the bare address, and a
    // mapped IPv6 form to match its IPv4 address.
    const struct {
        const char* server;
        const char* peers;
        const char* source;
        bool trusted;
    } cases[] = {
        {"10.0.0.9", "", "10.0.0.9", true},
        {"10.0.0.9", "", "10.0.0.8", false},
        {" 10.0.0.9 ", "", "10.0.0.9", true},
        {"cucm.example", "", "10.0.0.1", true},
        {"cucm.example", "", "10.0.0.2", true},
        {"cucm.example", "", "10.0.0.3", false},
        {"cucm.example", "10.0.2.1, sub.example", "10.0.2.1", true},
        {"cucm.example", "10.0.2.1, sub.example", "10.0.1.7", true},
        {"cucm.example", "10.0.2.1, sub.example", "10.0.2.2", false},
        {"10.0.0.9", " , 10.0.2.1 ,, ", "10.0.2.1", true},
        {"10.0.0.9", "not a host!, 10.0.2.999, ;;, 10.0.2.1:5060", "10.0.2.1", false},
        {"10.0.0.9", "not a host!, 10.0.2.1", "10.0.2.1", true},
        {"10.0.0.5", "", "::ffff:10.0.0.5", true},
        {"10.0.0.5", "", "::ffff:10.0.0.6", false},
        {"10.0.0.5", "", "::1", false},
        {"gone.example", "", "10.0.0.1", false},
        {"gone.example", "", "0.0.0.0", false},
        {"", "", "0.0.0.0", false},
        {"", "sub.example", "10.0.1.7", true},
    };
    const FakeDns dns = ClusterDns();
    for (const auto& c : cases) {
        // A fresh object per row, so each row resolves the ClusterDns names on its own.
        const TrustedPeers peers(c.server, c.peers, dns.Resolver());
        EXPECT_EQ(Trusts(peers, c.source), c.trusted)
            << "server \"" << c.server << "\" peers \"" << c.peers << "\" source " << c.source;
    }
}

TEST(TrustedPeers, RefreshFollowsANameThatMoved) {
    FakeDns dns = ClusterDns();
    // late.example is unknown to ClusterDns at this point, so it starts out untrusted.
    TrustedPeers peers("cucm.example", "late.example", dns.Resolver());
    dns.Set("cucm.example", {"10.0.0.3"});
    dns.Set("late.example", {"10.0.5.5"});
    EXPECT_TRUE(Trusts(peers, "10.0.0.1")) << "nothing changes before the refresh";
    EXPECT_FALSE(Trusts(peers, "10.0.5.5"));

    peers.Refresh();
    EXPECT_TRUE(Trusts(peers, "10.0.0.3"));
    EXPECT_FALSE(Trusts(peers, "10.0.0.1"));
    EXPECT_FALSE(Trusts(peers, "10.0.0.2"));
    EXPECT_TRUE(Trusts(peers, "10.0.5.5")) << "a name that did not resolve at first";
}

TEST(TrustedPeers, ANameThatStopsResolvingKeepsItsLastAddresses) {
    FakeDns dns = ClusterDns();
    TrustedPeers peers("cucm.example", "", dns.Resolver());
    // An empty list stands for a failed lookup on the next Refresh.
    dns.Set("cucm.example", {});
    peers.Refresh();
    EXPECT_TRUE(Trusts(peers, "10.0.0.1"));
    EXPECT_TRUE(Trusts(peers, "10.0.0.2"));
}

TEST(TrustedPeers, AResolverThatThrowsTrustsNothing) {
    // Every lookup throws, yet the literal peer address must still be trusted.
    const TrustedPeers peers("cucm.example", "10.0.2.1", [](const std::string&) -> Addresses {
        throw std::runtime_error("resolver broke");
    });
    EXPECT_FALSE(Trusts(peers, "10.0.0.1"));
    EXPECT_TRUE(Trusts(peers, "10.0.2.1")) << "an address needs no lookup";
}

class TrustedPeersLog : public test::LoggedTest {};

TEST_F(TrustedPeersLog, ANameThatDoesNotResolveIsLoggedOnceUntilItResolves) {
    FakeDns dns = ClusterDns();
    // gone.example fails at construction and at both refreshes, three failures that should give
    // one log line.
    TrustedPeers peers("10.0.0.9", "gone.example", dns.Resolver());
    peers.Refresh();
    peers.Refresh();
    // Mentions rescans the whole log on each call, so its counts are cumulative.
    const auto Mentions = [this] {
        std::vector<std::string> found;
        for (const std::string& line : LogLines()) {
            if (line.find("gone.example") != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    };
    ASSERT_EQ(Mentions().size(), 1u);
    EXPECT_THAT(Mentions().front(), HasSubstr("nothing from it is trusted"));

    dns.Set("gone.example", {"10.0.3.3"});
    peers.Refresh();
    // A lookup that succeeded and then fails again should produce a second, differently worded
    // line.
    dns.Set("gone.example", {});
    peers.Refresh();
    ASSERT_EQ(Mentions().size(), 2u) << "failing again after it resolved is news";
    EXPECT_THAT(Mentions().back(), HasSubstr("its last addresses stay trusted"));
}

}  // namespace
}  // namespace zentrana
