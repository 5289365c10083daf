/*
 * Checks that the peer-account lookups, one by socket diagnostics and one by reading a TCP table,
 * name the account on the far side of a loopback TCP connection. The fixture builds a real
 * connection inside the test process, so the expected account is the test's own uid. EndpointsOf
 * turns a descriptor into the local and remote addresses that each lookup takes. A hand-written
 * table checks the text-table reader against exact rows.
 */
#include "service/host/peeraccount.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/tempdir.h"

namespace zentrana {
namespace {

// A listening socket on 127.0.0.1 and a connection to it made by this process.
class LoopbackConnection : public ::testing::Test {
  protected:
    void SetUp() override {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        // bind was given port zero, so the kernel picks a free port; getsockname reads it back
        // into address so that connect goes to that port.
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // connect completes into the listen backlog of one before accept runs, which lets a single
        // thread make both ends.
        accepted = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(accepted, 0);
    }

    void TearDown() override {
        // Closes in the reverse order of creation; a descriptor still at -1 because an assertion
        // ended SetUp early is skipped.
        for (const int fd : {accepted, client, listener}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    int listener = -1;
    int client = -1;
    int accepted = -1;
};

TEST_F(LoopbackConnection, BothLookupsFindTheAccountThatConnected) {
    const auto ends = EndpointsOf(accepted);
    ASSERT_TRUE(ends);
    EXPECT_EQ(PeerUidFromSockDiag(*ends), ::getuid());
    EXPECT_EQ(PeerUidFromTcpTable(*ends), ::getuid());
    EXPECT_EQ(LocalPeerUid(*ends), ::getuid());
}

// Looking from the client's side names the accepted socket, which is this account's too; a
// lookup that mixed up the two ends would find nothing for one of the sides.
TEST_F(LoopbackConnection, EitherEndFindsTheOther) {
    const auto ends = EndpointsOf(client);
    ASSERT_TRUE(ends);
    EXPECT_EQ(PeerUidFromSockDiag(*ends), ::getuid());
    EXPECT_EQ(PeerUidFromTcpTable(*ends), ::getuid());
}

TEST_F(LoopbackConnection, AClosedPeerIsFoundByNeitherLookup) {
    auto ends = EndpointsOf(accepted);
    ASSERT_TRUE(ends);
    // XOR with 1 moves the remote port by one, for example 54321 to 54320, so the endpoints name a
    // connection that is not open.
    ends->remote.sin_port = htons(static_cast<std::uint16_t>(ntohs(ends->remote.sin_port) ^ 1));
    EXPECT_EQ(PeerUidFromSockDiag(*ends), std::nullopt);
    EXPECT_EQ(PeerUidFromTcpTable(*ends), std::nullopt);
}

TEST(PeerUidFromTcpTable, ReadsTheUidOfTheLineWhoseEndsMatch) {
    const test::TempDir folder;
    const auto table = folder.path() / "tcp";
    std::ofstream(table)
        << "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
           "timeout inode\n"
           "   0: 0100007F:476E 00000000:0000 0A 00000000:00000000 00:00000000 00000000   998 "
           "       0 1 1 0000000000000000 100 0 0 10 0\n"
           "   1: 0100007F:D431 0100007F:476E 01 00000000:00000000 00:00000000 00000000  1001 "
           "       0 2 1 0000000000000000 20 4 30 10 -1\n"
           "   2: 0100007F:476E 0100007F:D431 01 00000000:00000000 00:00000000 00000000   998 "
           "       0 3 1 0000000000000000 20 4 30 10 -1\n";
    TcpEndpoints ends;
    ends.local.sin_family = AF_INET;
    ends.local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ends.local.sin_port = htons(18286);  // 0x476E
    ends.remote = ends.local;
    ends.remote.sin_port = htons(54321);  // 0xD431
    // The expected row is the peer's: row 1 has local D431 and remote 476E, the reverse of ends,
    // and uid 1001. Row 2 is this side and row 0 is the listener, both uid 998, so matching either
    // of them would give the wrong answer.
    EXPECT_EQ(PeerUidFromTcpTable(ends, table), 1001U);
    // A table that cannot be read yields no uid rather than an error.
    EXPECT_EQ(PeerUidFromTcpTable(ends, folder.path() / "missing"), std::nullopt);
}

}  // namespace
}  // namespace zentrana
