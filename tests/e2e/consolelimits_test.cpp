// What a runaway or hostile local client can cost the service on the console port: announced
// frame lengths, the number of connections, and where the port can be reached from.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "tests/e2e/servicefixture.h"

namespace zentrana::test {
namespace {

using E2eConsoleLimits = ServiceFixture;

// Long enough for the service to notice closed connections and end their threads.
constexpr auto kSettle = Milliseconds(500);

// Resident memory of a process in kB, from /proc.
long ResidentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// The service notices a closed connection in its own time; until then a new one is refused at
// once. True when a new connection is welcomed within the timeout.
bool WelcomedWithin(Milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        RawConnection connection;
        if (connection.ReadFrameBytes(Milliseconds(500))) {
            return true;
        }
        std::this_thread::sleep_for(Milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

TEST_F(E2eConsoleLimits, AnAnnouncedLengthCostsNothingUntilItsBytesArrive) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    const long before = ResidentKilobytes(Service().Pid());
    ASSERT_GT(before, 0);
    // Each announces 16 MiB and sends a few bytes of it; a reader that reserved the announced
    // length took 640 MiB for these.
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 0; i < 40; ++i) {
        auto connection = std::make_unique<RawConnection>();
        ASSERT_TRUE(connection->ReadFrameBytes(kWait));
        connection->Write(std::string("\x01\x00\x00\x00", 4) + "<QXAPPCLIENT>");
        connections.push_back(std::move(connection));
    }
    EXPECT_EQ(Ask(kPing), kPingReply);
    std::this_thread::sleep_for(kSettle);
    const long grown = ResidentKilobytes(Service().Pid()) - before;
    EXPECT_LT(grown, 64 * 1024) << "kB after 40 announced 16 MiB frames";
}

TEST_F(E2eConsoleLimits, ConnectionsBeyondTheCapAreClosedAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    // The fixture's console is the first of the 64.
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 1; i < 64; ++i) {
        auto connection = std::make_unique<RawConnection>();
        ASSERT_TRUE(connection->ReadFrameBytes(kWait)) << "connection " << i << " is welcomed";
        connections.push_back(std::move(connection));
    }
    RawConnection extra;
    std::string received;
    EXPECT_TRUE(extra.ClosedByPeer(kWait, &received));
    EXPECT_EQ(received, "") << "no welcome past the cap";
    EXPECT_TRUE(
        WaitForLog("Closing connection from 127.0.0.1: 64 console connections are open "
                   "already"));

    EXPECT_EQ(Ask(kPing), kPingReply) << "the connections in place are served";
    connections.pop_back();
    EXPECT_TRUE(WelcomedWithin(kWait)) << "a place that frees up is taken again";
}

TEST_F(E2eConsoleLimits, TheConsolePortAnswersOnTheLoopbackAddressOnly) {
    ASSERT_NO_FATAL_FAILURE(StartService());
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in other{};
    other.sin_family = AF_INET;
    other.sin_port = htons(kConsolePort);
    ::inet_pton(AF_INET, "127.0.0.2", &other.sin_addr);
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&other), sizeof other);
    const int error = errno;
    ::close(fd);
    EXPECT_NE(connected, 0);
    EXPECT_EQ(error, ECONNREFUSED);
    EXPECT_EQ(Ask(kPing), kPingReply);
}

}  // namespace
}  // namespace zentrana::test
