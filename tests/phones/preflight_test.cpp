/*
 * Checks the preflight checks. CheckGroupValues judges a group's address, port, interface and TTL
 * against the list of local interfaces. ProbePhones connects to each phone's web port and grades
 * what comes back. CheckAuthenticationServer looks for a listener. The probes run against
 * PhoneStandIns, two loopback listeners served by one background thread, and against a port that
 * nothing listens on. Each finding carries a level of ok, warning or error, a subject and a text.
 */
#include "service/phones/preflight.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/freeport.h"

namespace zentrana {
namespace {

constexpr std::uint32_t kLan = 0xC0000A0A;  // 192.0.10.10
constexpr std::uint32_t kLanMask = 0xFFFFFF00;

// eth1 differs from eth0 in its address and in its last flag, which is false; the
// interface-without-multicast case relies on that.
const std::vector<LocalInterface> kInterfaces{
    {"lo", 0x7F000001, 0xFF000000, true, true},
    {"eth0", kLan, kLanMask, true, true},
    {"eth1", 0xC0000B0A, kLanMask, true, false},
};

PageGroup Group(const std::string& address, int port, const std::string& interface, int ttl) {
    return {0, address, port, interface, ttl, 50, "Hall"};
}

TEST(CheckGroupValues, FlagsWhatKeepsPhonesFromPlaying) {
    const std::vector<PreflightPhone> sameSubnet{{"Front", "192.0.10.21", {"u", "p"}}};
    const std::vector<PreflightPhone> otherSubnet{{"Yard", "192.0.99.21", {"u", "p"}}};
    const struct {
        PageGroup group;
        std::vector<PreflightPhone> phones;
        std::vector<std::string> levels;  // address, port, interface[, ttl]
        const char* what;
    } cases[] = {
        {Group("239.1.1.1", 20480, "192.0.10.10", 16), sameSubnet, {"ok", "ok", "ok"}, "sound"},
        {Group("10.1.1.1", 20480, "192.0.10.10", 16),
         sameSubnet,
         {"error", "ok", "ok"},
         "unicast address"},
        {Group("239.1.1.1", 20481, "192.0.10.10", 16),
         sameSubnet,
         {"ok", "error", "ok"},
         "odd port"},
        {Group("239.1.1.1", 5004, "192.0.10.10", 16),
         sameSubnet,
         {"ok", "error", "ok"},
         "port below the phones' range"},
        {Group("239.1.1.1", 32770, "192.0.10.10", 16),
         sameSubnet,
         {"ok", "error", "ok"},
         "port above the phones' range"},
        {Group("239.1.1.1", 20480, "198.51.100.7", 16),
         sameSubnet,
         {"ok", "ok", "error"},
         "foreign interface"},
        {Group("239.1.1.1", 20480, "192.0.11.10", 16),
         sameSubnet,
         {"ok", "ok", "error"},
         "interface without multicast"},
        {Group("239.1.1.1", 20480, "192.0.10.10", 1),
         sameSubnet,
         {"ok", "ok", "ok"},
         "TTL 1 on the phones' own subnet"},
        {Group("239.1.1.1", 20480, "192.0.10.10", 1),
         otherSubnet,
         {"ok", "ok", "ok", "warning"},
         "TTL 1 with a phone behind a router"},
    };
    for (const auto& c : cases) {
        const auto findings = CheckGroupValues(c.group, c.phones, kInterfaces);
        std::vector<std::string> levels;
        for (const auto& finding : findings) {
            levels.push_back(finding.level);
            EXPECT_EQ(finding.subject, "group");
            EXPECT_FALSE(finding.text.empty());
        }
        EXPECT_EQ(levels, c.levels) << c.what;
    }
}

// Phones on loopback: one answers any request with an HTTP page, one accepts and says nothing.
class PhoneStandIns {
  public:
    // Both acceptors bind port 0, so the system picks free ports. Accepting is armed before the
    // thread starts running the context, and the destructor stops the context and joins the
    // thread.
    PhoneStandIns()
        : answering_(context_, {asio::ip::make_address_v4("127.0.0.1"), 0}),
          silent_(context_, {asio::ip::make_address_v4("127.0.0.1"), 0}) {
        Accept(answering_, true);
        Accept(silent_, false);
        thread_ = std::thread([this] { context_.run(); });
    }
    ~PhoneStandIns() {
        context_.stop();
        thread_.join();
    }

    unsigned short AnsweringPort() const { return answering_.local_endpoint().port(); }
    unsigned short SilentPort() const { return silent_.local_endpoint().port(); }

  private:
    // Each accepted socket is kept in held_, so the silent one stays open and a probe of it can
    // only time out; the answering one gets a fixed 200 with an empty body. The static page and
    // the captured pointer keep the write's buffer and socket alive until the write completes.
    // Accepting is re-armed after each connection, but not after an error.
    void Accept(asio::ip::tcp::acceptor& acceptor, bool answer) {
        acceptor.async_accept(
            [this, &acceptor, answer](const std::error_code& error, asio::ip::tcp::socket socket) {
                if (error) {
                    return;
                }
                auto kept = std::make_shared<asio::ip::tcp::socket>(std::move(socket));
                held_.push_back(kept);
                if (answer) {
                    static const std::string page = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
                    asio::async_write(*kept, asio::buffer(page), [kept](auto, auto) {});
                }
                Accept(acceptor, answer);
            });
    }

    asio::io_context context_;
    asio::ip::tcp::acceptor answering_;
    asio::ip::tcp::acceptor silent_;
    std::vector<std::shared_ptr<asio::ip::tcp::socket>> held_;
    std::thread thread_;
};

TEST(ProbePhones, OneFindingPerPhoneInOrder) {
    const PhoneStandIns standIns;
    const PhoneCredential credential{"wexlortu", "wexlortu"};
    // Probes a single phone named Phone with a 300 ms timeout and returns its one finding.
    const auto probe = [&](const std::string& address, unsigned short port,
                           const PhoneCredential& sent) {
        return ProbePhones({{"Phone", address, sent}},
                           {.phonePort = port, .timeout = std::chrono::milliseconds(300)})
            .at(0);
    };
    const unsigned short closed = test::FreePort();
    // The answering phone is ok with a credential but an error with an empty one, so a missing
    // credential fails on its own. Silence is only a warning, while a closed port, a name that
    // does not resolve and an address with a line break are all errors.
    const struct {
        PreflightFinding finding;
        const char* level;
        const char* what;
    } cases[] = {
        {probe("127.0.0.1", standIns.AnsweringPort(), credential), "ok", "answers"},
        {probe("127.0.0.1", standIns.AnsweringPort(), {"", ""}), "error", "no credential"},
        {probe("127.0.0.1", standIns.SilentPort(), credential), "warning", "web access off"},
        {probe("127.0.0.1", closed, credential), "error", "port closed"},
        {probe("no-such-phone.invalid", standIns.AnsweringPort(), credential), "error",
         "does not resolve"},
        {probe("10.0.0.1\r\nX: y", standIns.AnsweringPort(), credential), "error",
         "unusable address"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.finding.level, c.level) << c.what << ": " << c.finding.text;
        EXPECT_EQ(c.finding.subject, "Phone") << c.what;
    }

    // Many at once, each with its own finding.
    std::vector<PreflightPhone> many(40, {"Silent", "127.0.0.1", credential});
    // Forty phones on the silent port give forty findings, and each one is a warning.
    const auto findings = ProbePhones(
        many, {.phonePort = standIns.SilentPort(), .timeout = std::chrono::milliseconds(300)});
    ASSERT_EQ(findings.size(), many.size());
    for (const auto& finding : findings) {
        EXPECT_EQ(finding.level, "warning");
    }
}

// A nonzero first argument is ok even with port 0. With zero, the acceptor that listens without
// accepting passes, and a port from FreePort fails.
TEST(CheckAuthenticationServer, SaysWhetherThePhonesCanAuthenticate) {
    EXPECT_EQ(CheckAuthenticationServer(1, 0).level, "ok");
    asio::io_context context;
    asio::ip::tcp::acceptor listening(context, {asio::ip::make_address_v4("127.0.0.1"), 0});
    EXPECT_EQ(CheckAuthenticationServer(0, listening.local_endpoint().port()).level, "ok");
    EXPECT_EQ(CheckAuthenticationServer(0, test::FreePort()).level, "error");
}

}  // namespace
}  // namespace zentrana
