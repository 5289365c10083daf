/*
 * Checks which local IPv4 address LocalAddressToward picks for a peer and what
 * FirstInterfaceAddress returns. Small helpers bind a throwaway UDP socket to tell whether an
 * address belongs to this machine, and parse text to spot loopback. Tests that need an address
 * besides loopback skip or drop their loopback check when FirstInterfaceAddress comes back empty.
 */
#include "service/sip/siplocalip.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <string>
#include <system_error>

namespace zentrana {
namespace {

// Only an address of this machine can be bound to.
bool IsAddressOfThisMachine(const std::string& text) {
    std::error_code error;
    const auto address = asio::ip::make_address_v4(text, error);
    if (error) {
        return false;
    }
    asio::io_context events;
    asio::ip::udp::socket probe(events, asio::ip::udp::v4());
    // Port 0 lets the system pick any free port. The bind fails for an address that no interface
    // of this machine holds, which is the whole test.
    probe.bind({address, 0}, error);
    return !error;
}

bool IsLoopback(const std::string& text) {
    std::error_code error;
    const auto address = asio::ip::make_address_v4(text, error);
    return !error && address.is_loopback();
}

bool HasAddressBesidesLoopback() {
    // An empty result from FirstInterfaceAddress means the machine has only loopback.
    return !FirstInterfaceAddress().empty();
}

TEST(LocalAddressToward, APeerOnLoopbackIsReachedFromLoopback) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        EXPECT_EQ(LocalAddressToward(host, 5060), "127.0.0.1") << host;
    }
}

TEST(LocalAddressToward, ARoutablePeerIsReachedFromAnAddressItCanAnswer) {
    const std::string address = LocalAddressToward("192.0.2.1", 5060);
    EXPECT_TRUE(IsAddressOfThisMachine(address)) << address;
    if (!HasAddressBesidesLoopback()) {
        GTEST_SKIP() << "this machine has no address besides loopback";
    }
    EXPECT_FALSE(IsLoopback(address)) << address;
}

TEST(LocalAddressToward, AnUnreachablePeerFallsBackToAnAddressOfThisMachine) {
    const struct {
        const char* host;
        int port;
    } cases[] = {
        {"no-such-host.invalid", 5060}, {"", 5060}, {"0.0.0.0", 5060}, {"192.0.2.1", 0},
        {"192.0.2.1", 70000},
    };
    // An unresolvable name, an empty host, the unspecified address, port 0 and a port above 65535
    // must each fall back to an address that is bindable here, and never to loopback while another
    // address exists.
    for (const auto& c : cases) {
        const std::string address = LocalAddressToward(c.host, c.port);
        EXPECT_TRUE(IsAddressOfThisMachine(address)) << c.host << ":" << c.port << " " << address;
        if (HasAddressBesidesLoopback()) {
            EXPECT_FALSE(IsLoopback(address)) << c.host << ":" << c.port << " " << address;
        }
    }
}

TEST(FirstInterfaceAddress, IsAnAddressOfThisMachineBesidesLoopbackOrNone) {
    const std::string address = FirstInterfaceAddress();
    if (address.empty()) {
        GTEST_SKIP() << "this machine has no address besides loopback";
    }
    EXPECT_TRUE(IsAddressOfThisMachine(address)) << address;
    EXPECT_FALSE(IsLoopback(address)) << address;
}

}  // namespace
}  // namespace zentrana
