/*
 * Runs TRTPReceiveQX relays on a real asio loop thread against a test database, fake phones that
 * answer over HTTP and a multicast receiver, with the caller's RTP sent over loopback UDP. The
 * fixture inserts groups and phones, creates relays on the loop with CreateIt, and sends audio and
 * telephone-event packets to the relay's local port. Calls on a relay go through OnLoop, while
 * Settle and Barrier give points after which the loop or the relay has handled everything sent
 * before. The tests follow a call through starting the phones, forwarding, stopping, and the page
 * row it leaves.
 */
#include "service/sip/rtpreceiveqx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/storage/globaldb.h"
#include "service/storage/zonetable.h"
#include "tests/phones/phonetestsupport.h"
#include "tests/support/fakephone.h"
#include "tests/support/rows.h"

namespace zentrana::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The event loop of the SIP agents, on a thread of the test.
class EventLoop {
  public:
    // Members start in declaration order, so the io_context and its work guard exist before the
    // thread runs it; the guard keeps run() from returning while no work is queued.
    EventLoop() : thread_([this] { context_.run(); }) {}
    ~EventLoop() {
        // Dropping the guard lets run() return once the queued work is done, so the join ends.
        work_.reset();
        thread_.join();
    }

    asio::io_context& context() { return context_; }

    // Runs work on the loop's thread and returns once it is done.
    template <typename Work>
    auto OnLoop(Work work) {
        // The posted lambda refers to this task on the caller's stack, which stays alive because
        // get() waits until the loop has run it; an exception thrown by work is rethrown by get().
        // Calling OnLoop from the loop's own thread would wait forever.
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        asio::post(context_, [&task] { task(); });
        return result.get();
    }

  private:
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ =
        asio::make_work_guard(context_);
    std::thread thread_;
};

// A UDP port that nothing holds right now.
unsigned short FreeUdpPort() {
    asio::io_context context;
    // Binding to port 0 lets the system pick an unused port, which is read back before the socket
    // closes on return.
    asio::ip::udp::socket socket(context, {asio::ip::address_v4::loopback(), 0});
    return socket.local_endpoint().port();
}

bool UdpPortFree(unsigned short port) {
    asio::io_context context;
    asio::ip::udp::socket socket(context, asio::ip::udp::v4());
    std::error_code error;
    // Binds on every address with an error_code, so a port in use shows as false instead of an
    // exception.
    socket.bind({asio::ip::address_v4::any(), port}, error);
    return !error;
}

// An RTP packet of the caller: payload type (marker bit included) and a payload that makes it
// recognisable.
Bytes RtpPacket(std::uint8_t payloadType, std::uint16_t sequence, std::size_t payloadSize = 160) {
    // Twelve header bytes: version 2, the payload type, the sequence big-endian, a timestamp whose
    // low half repeats the sequence, and the fixed SSRC 11 22 33 44. Payload bytes count up from
    // the sequence, so each packet's content differs.
    Bytes packet{0x80,
                 payloadType,
                 static_cast<std::uint8_t>(sequence >> 8),
                 static_cast<std::uint8_t>(sequence),
                 0,
                 0,
                 static_cast<std::uint8_t>(sequence >> 8),
                 static_cast<std::uint8_t>(sequence),
                 0x11,
                 0x22,
                 0x33,
                 0x44};
    for (std::size_t i = 0; i < payloadSize; ++i) {
        packet.push_back(static_cast<std::uint8_t>(sequence + i));
    }
    return packet;
}

// One telephone-event packet of payload type 101.
Bytes KeyPacket(std::uint32_t timestamp, std::uint8_t event, std::uint16_t duration, bool end) {
    // A header with payload type 101 and sequence 1, then the four-byte event: the event code, the
    // end bit (0x80) with volume 10, and the duration big-endian.
    return {0x80,
            101,
            0,
            1,
            static_cast<std::uint8_t>(timestamp >> 24),
            static_cast<std::uint8_t>(timestamp >> 16),
            static_cast<std::uint8_t>(timestamp >> 8),
            static_cast<std::uint8_t>(timestamp),
            0x11,
            0x22,
            0x33,
            0x44,
            event,
            static_cast<std::uint8_t>(end ? 0x8A : 0x0A),
            static_cast<std::uint8_t>(duration >> 8),
            static_cast<std::uint8_t>(duration)};
}

std::string Text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The RTPMRx URL of a recorded Execute request.
std::string UrlOf(const std::string& request) {
    // The value starts five characters after the match, past URL and the opening quote; without a
    // closing quote, substr keeps everything to the end.
    const auto start = request.find("URL=\"");
    if (start == std::string::npos) {
        return {};
    }
    const auto end = request.find('"', start + 5);
    return request.substr(start + 5, end - start - 5);
}

// The lines of a log text that contain part.
std::vector<std::string> LinesContaining(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // find gives npos on a last line that has no newline, and min turns that into the text's
        // end.
        const auto end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.find(part) != std::string::npos) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

// A phone reply accepting the RTPMRx command; kTookIt wraps it in an HTTP response whose
// Content-Length is computed from the body.
const std::string kTookItBody =
    "<CiscoIPPhoneResponse><ResponseItem Status=\"0\" Data=\"\" URL=\"RTPMRx\"/>"
    "</CiscoIPPhoneResponse>";
const std::string kTookIt = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                            std::to_string(kTookItBody.size()) + "\r\n\r\n" + kTookItBody;

// A paging group to insert: its name, multicast address and volume, and the phones that belong to
// it.
struct GroupValues {
    std::string name;
    std::string address;
    int volume;
    std::vector<std::pair<std::string, int>> phones;  // address, volume (-1: the group's)
};

class RtpReceiveTest : public PhoneTest {
  protected:
    // The relay's local port is a free one. The caller socket is bound on loopback to an ephemeral
    // port, which is then announced as the caller's media, so only its datagrams match the SDP.
    // The stranger sits on another loopback address.
    void SetUp() override {
        PhoneTest::SetUp();
        InitDatabase();
        db_ = std::make_unique<TThreadDB>();
        options_.defaultCredential = kDefaultPhoneCredential;
        options_.localport = FreeUdpPort();
        options_.call = {"2001", "5001"};
        caller_.open(asio::ip::udp::v4());
        caller_.bind({asio::ip::address_v4::loopback(), 0});
        options_.media = {"127.0.0.1", caller_.local_endpoint().port()};
        stranger_.open(asio::ip::udp::v4());
        stranger_.bind({asio::ip::make_address_v4(kStrangerAddress), 0});
    }

    void TearDown() override {
        // Relays are released on the loop thread, so anything their destruction does runs there,
        // and before the database is freed.
        loop_.OnLoop([this] {
            relays_.clear();
            return 0;
        });
        db_.reset();
        FreeGlobalDatabase();
        PhoneTest::TearDown();
    }

    // A paging group on loopback (ids count from 0) whose phones listen as fake phones.
    int AddGroup(const GroupValues& values, unsigned short multicastport) {
        // Group rows use the loopback interface and TTL 3; the id comes from NextIdentity, and the
        // first group ever created gets 0.
        DbQuery group(
            "insert into ciscozone(ciscozoneid,zonename,multicastaddress,multicastport,"
            "interface,ttl,volume) values (" +
            NextIdentity("ciscozone", "ciscozoneid") +
            ",:name,:address,:port,'127.0.0.1',3,:volume)");
        group.SetParam("name", values.name);
        group.SetParam("address", values.address);
        group.SetParam("port", std::int64_t{multicastport});
        group.SetParam("volume", std::int64_t{values.volume});
        Exec(*db_, group);
        // The highest id is the row just inserted.
        const int id = LastId("select max(ciscozoneid) from ciscozone");
        for (const auto& [address, volume] : values.phones) {
            // Each phone listens before it joins, answering with kTookIt.
            phones_.ListenAnswering(address, kTookIt);
            Join(id, AddPhone(address, volume));
        }
        return id;
    }

    // The volume is stored as given, -1 included; the phone's name and address are both its IP,
    // and its user and password are empty.
    int AddPhone(const std::string& address, int volume) {
        DbQuery insert(
            "insert into ciscophone(ciscophoneid,phonename,phoneip,phoneuser,phonepassword,"
            "phonevolume) values (" +
            NextIdentity("ciscophone", "ciscophoneid") + ",:ip,:ip,'',''," +
            std::to_string(volume) + ")");
        insert.SetParam("ip", address);
        Exec(*db_, insert);
        return LastId("select max(ciscophoneid) from ciscophone");
    }

    // Links the phone to the group with two fresh identities for the link row.
    void Join(int group, int phone) {
        Exec(*db_,
             "insert into ciscophonezone(RecordID,ciscophonezoneid,ciscozoneid,ciscophoneid) "
             "values (" +
                 NextIdentity("ciscophonezone", "RecordID") + "," +
                 NextIdentity("ciscophonezone", "ciscophonezoneid") + "," + std::to_string(group) +
                 "," + std::to_string(phone) + ")");
    }

    // The first column of the first row as a number; at() throws when the query gives no row.
    int LastId(const std::string& sql) { return std::stoi(Rows(*db_, sql).at(0).at(0)); }

    std::shared_ptr<TRTPReceiveQX> Create(int sipzoneid,
                                          std::shared_ptr<TRTPReceiveQX> previous = nullptr) {
        // The fake phones take their port with the first phone.
        options_.phonePort = phones_.Port();
        // The relay is created on the loop thread and kept in relays_, so that TearDown releases
        // it there.
        return loop_.OnLoop([&] {
            auto relay =
                TRTPReceiveQX::CreateIt(loop_.context(), sipzoneid, options_, std::move(previous));
            relays_.push_back(relay);
            return relay;
        });
    }

    void Stop(const std::shared_ptr<TRTPReceiveQX>& relay) {
        loop_.OnLoop([&] {
            relay->SetStopped();
            return 0;
        });
    }

    // Everything the loop was handed before has run.
    void Settle() {
        loop_.OnLoop([] { return 0; });
    }

    void Send(const Bytes& packet) { SendFrom(caller_, packet); }

    // Every sender aims at the relay's local port on loopback; send_to is synchronous, so the
    // datagram has been handed to the system when this returns.
    void SendFrom(asio::ip::udp::socket& sender, const Bytes& packet) {
        sender.send_to(asio::buffer(packet), {asio::ip::address_v4::loopback(),
                                              static_cast<unsigned short>(options_.localport)});
    }

    // Returns once the relay has handled every datagram sent to it before: the datagrams of
    // all senders queue up at the relay port in the order they were sent, and the stranger's
    // one is counted when it is dropped.
    void Barrier(const TRTPReceiveQX& relay) {
        // The stranger is never the caller, so its packet is dropped and raises the count; the
        // wait compares with the count from before it was sent.
        const auto before = relay.dropped();
        SendFrom(stranger_, RtpPacket(0, 0));
        ASSERT_TRUE(Eventually([&] { return relay.dropped() > before; }, milliseconds(5000)));
    }

    std::chrono::steady_clock::time_point LastMedia(const std::shared_ptr<TRTPReceiveQX>& relay) {
        // lastmedia is read on the loop thread, like the relay's other calls here.
        return loop_.OnLoop([&] { return relay->lastmedia(); });
    }

    // Presses the keys one after another, each with a few event packets and its end.
    void Key(const std::string& keys, std::uint16_t duration = 400) {
        for (const char key : keys) {
            // '#' is event 11 and a digit is its own value; no other character is mapped.
            const std::uint8_t event = key == '#' ? 11 : static_cast<std::uint8_t>(key - '0');
            // A new timestamp for each press, 1600 apart, so a repeated key counts as a second
            // press.
            timestamp_ += 1600;
            // Each press is a start at duration 80, one packet at the full duration, then its end
            // three times, which DtmfKeys must count as one press.
            Send(KeyPacket(timestamp_, event, 80, false));
            Send(KeyPacket(timestamp_, event, duration, false));
            for (int i = 0; i < 3; ++i) {
                Send(KeyPacket(timestamp_, event, duration, true));
            }
        }
    }

    std::vector<std::string> UrlsTo(const std::string& phone) const {
        std::vector<std::string> urls;
        for (const auto& request : phones_.RequestsTo(phone)) {
            urls.push_back(UrlOf(request));
        }
        return urls;
    }

    // The audio that reached a group's RTP port, in order.
    static std::vector<std::string> AudioAt(const MulticastReceiver& receiver,
                                            unsigned short port) {
        std::vector<std::string> audio;
        for (const auto& datagram : receiver.Datagrams()) {
            // Keeps only the datagrams sent to the group's port.
            if (datagram.port == port) {
                audio.push_back(datagram.bytes);
            }
        }
        return audio;
    }

    // Sends audio until a packet reaches the receiver; false when none does within 5 s.
    bool SendAudioUntilForwarded(const MulticastReceiver& receiver) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Each round sends a new sequence number and waits 20 ms for it, since forwarding starts
        // only once the code has been looked up and the group opened.
        for (std::uint16_t sequence = 1; std::chrono::steady_clock::now() < deadline; ++sequence) {
            const Bytes packet = RtpPacket(0, sequence);
            Send(packet);
            if (receiver.WaitFor([&](const Datagram& d) { return d.bytes == Text(packet); },
                                 milliseconds(20))) {
                return true;
            }
        }
        return false;
    }

    FakePhones phones_;
    // Declared after phones_, so the loop's thread is joined before the fake phones are destroyed.
    EventLoop loop_;
    RelayOptions options_;
    std::unique_ptr<TThreadDB> db_;
    // Only gives the test's sockets a context; sends are synchronous, and it is never run.
    asio::io_context callerContext_;
    asio::ip::udp::socket caller_{callerContext_};
    // Another host: every address of 127/8 is the loopback interface.
    static constexpr const char* kStrangerAddress = "127.0.0.2";
    asio::ip::udp::socket stranger_{callerContext_};
    std::uint32_t timestamp_ = 0;
    // Destroyed first, but TearDown has already emptied it on the loop thread.
    std::vector<std::shared_ptr<TRTPReceiveQX>> relays_;
};

TEST_F(RtpReceiveTest, TiedGroupStartsItsPhonesForwardsPcmuUnchangedAndStopsThePhones) {
    const auto multicastport = FreeUdpPort();
    // The first group ever created has id 0, which is a group like any other.
    const int group = AddGroup(
        {"Lobby", "239.255.42.1", 70, {{"127.0.1.1", 30}, {"127.0.1.2", -1}}}, multicastport);
    ASSERT_EQ(group, 0);
    MulticastReceiver receiver("239.255.42.1", multicastport);

    const auto relay = Create(group);
    // Two start requests, one per phone: the phone with volume 30 keeps its own, and the one with
    // -1 takes the group's 70.
    ASSERT_TRUE(phones_.WaitForRequests(2, milliseconds(5000)));
    EXPECT_THAT(UrlsTo("127.0.1.1"),
                ElementsAre("RTPMRx:239.255.42.1:" + std::to_string(multicastport) + ":30"));
    EXPECT_THAT(UrlsTo("127.0.1.2"),
                ElementsAre("RTPMRx:239.255.42.1:" + std::to_string(multicastport) + ":70"));
    Settle();

    // Audio with the marker bit, other payload types, an event and a datagram too long for the
    // receive buffer; 50 audio packets in all.
    std::vector<std::string> audio;
    for (std::uint16_t sequence = 1; sequence <= 50; ++sequence) {
        // Only the first packet carries the marker bit (0x80 on type 0), and it is still forwarded
        // unchanged.
        const Bytes packet = RtpPacket(sequence == 1 ? 0x80 : 0, sequence);
        Send(packet);
        audio.push_back(Text(packet));
        if (sequence == 10) {
            // Not forwarded: PCMA (8), PCMA with the marker (0x88), a key event, and a 601-byte
            // datagram, 12 header bytes plus 589, one past 600.
            Send(RtpPacket(8, 900));
            Send(RtpPacket(0x88, 901));
            Send(KeyPacket(5000, 1, 400, true));
            Send(RtpPacket(0, 902, 600 - 12 + 1));
        }
    }
    // Once the last audio packet has arrived, everything before it is compared.
    ASSERT_TRUE(receiver.WaitFor([&](const Datagram& d) { return d.bytes == audio.back(); },
                                 milliseconds(5000)));
    std::vector<std::string> forwarded;
    for (const auto& datagram : receiver.Datagrams()) {
        EXPECT_EQ(datagram.port, multicastport);
        forwarded.push_back(datagram.bytes);
    }
    EXPECT_EQ(forwarded, audio);
    // Only the 50 forwarded packets are counted.
    EXPECT_EQ(relay->packetnum(), 50);
    // The log line follows the packet that it counts.
    EXPECT_TRUE(Eventually(
        [&] {
            return LinesContaining(LogText(), "RTP Receive: Forwarding call to multicast").size() ==
                   1u;
        },
        milliseconds(5000)));

    // Stopping and probing in one loop task shows that SetStopped frees the local port before it
    // returns.
    const bool portFreeAtOnce = loop_.OnLoop([&] {
        relay->SetStopped();
        return UdpPortFree(static_cast<unsigned short>(options_.localport));
    });
    EXPECT_TRUE(portFreeAtOnce);
    // Four requests: the two starts and a stop for each phone.
    ASSERT_TRUE(phones_.WaitForRequests(4, milliseconds(5000)));
    EXPECT_TRUE(Eventually([&] { return relay->finished(); }, milliseconds(5000)));
    EXPECT_EQ(UrlsTo("127.0.1.1").back(), "RTPMRx:Stop");
    EXPECT_EQ(UrlsTo("127.0.1.2").back(), "RTPMRx:Stop");
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("RTP Receive: Creating RTP Session : Port " +
                               std::to_string(options_.media.port) + " of 127.0.0.1"));
    EXPECT_THAT(log, HasSubstr("Opening RTP Port: " + std::to_string(options_.localport)));
    EXPECT_THAT(log, HasSubstr("RTP Receive: SIP sending page"));
    EXPECT_THAT(log, HasSubstr("Stopping media listening on Cisco phones"));

    // The call is a page in the history, with each phone's answers.
    ASSERT_TRUE(Eventually([&] { return relay->ended(); }, milliseconds(5000)));
    // One page row: live, ended, group 0 Lobby, caller 2001 to extension 5001, two phones both
    // delivered, none failed, and 50 packets.
    EXPECT_EQ(Rows(*db_,
                   "select kind,state,ciscozoneid,zonename,caller,sipextension,phones,delivered,"
                   "failed,rtppackets from page"),
              (std::vector<std::vector<std::string>>{
                  {"live", "ended", "0", "Lobby", "2001", "5001", "2", "2", "0", "50"}}));
    EXPECT_EQ(Rows(*db_,
                   "select address,startoutcome,stopoutcome from pagephone order by "
                   "phoneindex"),
              (std::vector<std::vector<std::string>>{{"127.0.1.1", "delivered", "delivered"},
                                                     {"127.0.1.2", "delivered", "delivered"}}));
    EXPECT_THAT(LogText(), HasSubstr("Page 0 to group Lobby: 2 of 2 phones took it"));
}

struct KeyedCase {
    const char* name;
    std::string keys;
    // Index of the group (in creation order: Spare, Hall, Yard) that must be paged.
    int pagedGroup;
};

class KeyedCodeTest : public RtpReceiveTest, public ::testing::WithParamInterface<KeyedCase> {};

// Zones: Yard (id 0, code 12) and Garden (id 1, code 34). Groups: Spare (0), Hall (1), Yard (2).
TEST_P(KeyedCodeTest, KeyedCodePagesTheGroupOfTheZone) {
    ZoneTable zones(*db_);
    zones.Insert("Yard", "12");
    zones.Insert("Garden", "34");
    // Group i gets address i and the fake phone of index i, so the paged group shows in which
    // phone gets the request.
    const std::vector<std::string> addresses{"239.255.43.1", "239.255.43.2", "239.255.43.3"};
    const std::vector<std::string> names{"Spare", "Hall", "Yard"};
    std::vector<unsigned short> ports;
    for (std::size_t i = 0; i < names.size(); ++i) {
        ports.push_back(FreeUdpPort());
        AddGroup({names[i], addresses[i], 50, {{FakePhoneAddress(static_cast<int>(i)), -1}}},
                 ports.back());
    }
    // Only the paged group's multicast address is joined.
    const auto paged = static_cast<std::size_t>(GetParam().pagedGroup);
    MulticastReceiver receiver(addresses[paged], ports[paged]);

    // -1 ties no group, so the group is chosen by the keyed code.
    Create(-1);
    // Audio before the code goes nowhere and starts no phone.
    Send(RtpPacket(0, 1));
    Settle();
    // A first key released early must not swallow the rest.
    Key(GetParam().keys.substr(0, 1), 160);
    Key(GetParam().keys.substr(1));
    ASSERT_TRUE(SendAudioUntilForwarded(receiver));
    ASSERT_TRUE(phones_.WaitForRequests(1, milliseconds(5000)));

    const auto requests = phones_.Requests();
    // Exactly one request: to the group found by the code, and to no other.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].phone, FakePhoneAddress(static_cast<int>(paged)));
    EXPECT_EQ(UrlOf(requests[0].bytes),
              "RTPMRx:" + addresses[paged] + ":" + std::to_string(ports[paged]) + ":50");
    // The log shows the code without its closing #.
    EXPECT_THAT(LogText(), HasSubstr("RTP Receive: Extension received: " +
                                     GetParam().keys.substr(0, GetParam().keys.size() - 1)));
}

INSTANTIATE_TEST_SUITE_P(Codes, KeyedCodeTest,
                         ::testing::Values(
                             // Group Yard, not group 0 that has the zone's id.
                             KeyedCase{"ZoneNamedLikeAGroup", "12#", 2},
                             // No group is called Garden: the zone's id (1) names the group.
                             KeyedCase{"ZoneWithoutAGroupOfItsName", "34#", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RtpReceiveTest, UnknownCodeIsOnlyLoggedAndTheCallerMayKeyAgain) {
    ZoneTable(*db_).Insert("Yard", "12");
    const auto port = FreeUdpPort();
    AddGroup({"Yard", "239.255.44.1", 50, {{"127.0.1.1", -1}}}, port);
    MulticastReceiver receiver("239.255.44.1", port);

    Create(-1);
    // 99 matches no zone code.
    Key("99#");
    Send(RtpPacket(0, 1));
    // The unknown code only shows in the log.
    ASSERT_TRUE(Eventually(
        [&] { return !LinesContaining(LogText(), "RTP Receive: Extension received: 99").empty(); },
        milliseconds(5000)));
    Key("12#");
    ASSERT_TRUE(SendAudioUntilForwarded(receiver));
    // Only the second code led to a page.
    EXPECT_EQ(LinesContaining(LogText(), "RTP Receive: SIP sending page to zone: ").size(), 1u);
}

// A previous relay whose stop commands the test releases.
class HeldPrevious : public TRTPReceiveQX {
  public:
    void SetStopped() override {}
    bool stopped() const override { return true; }
    // Counts how often the new relay asks, and reports finished only once the test sets done.
    bool finished() const override {
        ++polls;
        return done.load();
    }
    std::int64_t packetnum() const override { return 0; }
    std::int64_t dropped() const override { return 0; }
    bool ended() const override { return done.load(); }
    void SetSource(const CallerMedia&) override {}
    void PressKey(char) override {}
    std::chrono::steady_clock::time_point lastmedia() const override { return {}; }

    // Atomic because the relay polls from its own thread while the test reads and writes them;
    // polls is mutable since finished() is const.
    mutable std::atomic<int> polls{0};
    std::atomic<bool> done{false};
};

TEST_F(RtpReceiveTest, NoPhoneIsStartedBeforeThePreviousRelayHasFinished) {
    // The multicast port only appears in the URL; no receiver listens here.
    const int group = AddGroup({"Lobby", "239.255.45.1", 50, {{"127.0.1.1", -1}}}, 20480);
    auto previous = std::make_shared<HeldPrevious>();

    Create(group, previous);
    // Three polls show the new relay is waiting on the previous one, and no phone has been asked
    // yet.
    ASSERT_TRUE(Eventually([&] { return previous->polls.load() >= 3; }, milliseconds(5000)));
    EXPECT_TRUE(phones_.Requests().empty());

    previous->done = true;
    ASSERT_TRUE(phones_.WaitForRequests(1, milliseconds(5000)));
    EXPECT_THAT(UrlsTo("127.0.1.1"), ElementsAre("RTPMRx:239.255.45.1:20480:50"));
}

TEST_F(RtpReceiveTest, SecondRelayStartsThePhonesAfterTheFirstOnesStops) {
    const int group =
        AddGroup({"Lobby", "239.255.46.1", 50, {{"127.0.1.1", -1}, {"127.0.1.2", 20}}}, 20480);
    const auto first = Create(group);
    ASSERT_TRUE(phones_.WaitForRequests(2, milliseconds(5000)));

    // A new call: the agent stops the relay and creates the next one on the same port.
    const auto second = loop_.OnLoop([&] {
        first->SetStopped();
        auto next = TRTPReceiveQX::CreateIt(loop_.context(), group, options_, first);
        relays_.push_back(next);
        return next;
    });
    // Six requests: each phone's start from the first relay, its stop, and its start from the
    // second.
    ASSERT_TRUE(phones_.WaitForRequests(6, milliseconds(5000)));
    EXPECT_FALSE(second->finished());
    for (const std::string phone : {"127.0.1.1", "127.0.1.2"}) {
        const auto urls = UrlsTo(phone);
        ASSERT_EQ(urls.size(), 3u);
        // For each phone, the stop comes before the second relay's start.
        EXPECT_EQ(urls[1], "RTPMRx:Stop") << phone;
        EXPECT_NE(urls[2], "RTPMRx:Stop") << phone;
    }
}

TEST_F(RtpReceiveTest, PortInUseFinishesAtOnceWithoutAPage) {
    const int group = AddGroup({"Lobby", "239.255.47.1", 50, {{"127.0.1.1", -1}}}, 20480);
    asio::ip::udp::socket holder(callerContext_, asio::ip::udp::v4());
    // Holding the relay's port on every address keeps the relay from opening it.
    holder.bind({asio::ip::address_v4::any(), static_cast<unsigned short>(options_.localport)});

    const auto relay = Create(group);
    // CreateIt returns a relay that has already finished, and no group was looked up.
    EXPECT_TRUE(relay->finished());
    EXPECT_THAT(LogText(), HasSubstr("SIP RTP Client: Unable to open port"));
    EXPECT_THAT(LogText(), ::testing::Not(HasSubstr("RTPReceive: Getting zone player list")));
}

// Who sends to the relay port: the caller from the port of its SDP, the caller's address from
// two other ports, another host from the same port number; Nowhere is the address of a call on
// hold and sends nothing.
enum class From { SdpPort, OtherPort, ThirdPort, OtherAddress, Nowhere };
// What becomes of a packet from there; or a re-INVITE moves the caller's media there.
enum class Then { Relayed, Dropped, SourceMovesHere };

struct SourceStep {
    From from;
    Then then;
};

struct SourceCase {
    const char* name;
    std::vector<SourceStep> steps;
};

class CallerSourceTest : public RtpReceiveTest, public ::testing::WithParamInterface<SourceCase> {
  protected:
    void SetUp() override {
        RtpReceiveTest::SetUp();
        for (auto* sender : {&otherPort_, &thirdPort_}) {
            sender->open(asio::ip::udp::v4());
            sender->bind({asio::ip::address_v4::loopback(), 0});
        }
        otherAddress_.open(asio::ip::udp::v4());
        otherAddress_.bind({asio::ip::make_address_v4(kStrangerAddress),
                            static_cast<unsigned short>(options_.media.port)});
    }

    asio::ip::udp::socket& SenderOf(From from) {
        switch (from) {
            case From::OtherPort:
                return otherPort_;
            case From::ThirdPort:
                return thirdPort_;
            case From::OtherAddress:
                return otherAddress_;
            default:
                return caller_;
        }
    }

    CallerMedia MediaOf(From from) {
        if (from == From::Nowhere) {
            return {"0.0.0.0", options_.media.port};
        }
        // The announced media is the sender's real bound endpoint.
        const auto local = SenderOf(from).local_endpoint();
        return {local.address().to_string(), local.port()};
    }

    asio::ip::udp::socket otherPort_{callerContext_};
    asio::ip::udp::socket thirdPort_{callerContext_};
    asio::ip::udp::socket otherAddress_{callerContext_};
};

TEST_P(CallerSourceTest, OnlyTheCallersMediaIsRelayed) {
    const auto multicastport = FreeUdpPort();
    const int group = AddGroup({"Lobby", "239.255.48.1", 50, {{"127.0.1.1", -1}}}, multicastport);
    MulticastReceiver receiver("239.255.48.1", multicastport);
    const auto relay = Create(group);
    // The destination is posted before the first start command.
    ASSERT_TRUE(phones_.WaitForRequests(1, milliseconds(5000)));
    Settle();

    std::vector<std::string> relayed;
    std::int64_t sent = 0;
    std::int64_t dropped = 0;
    std::optional<From> firstDropped;
    for (const auto& step : GetParam().steps) {
        if (step.then == Then::SourceMovesHere) {
            // Every packet sent so far is counted before the source moves, so none is judged
            // against the new source.
            ASSERT_TRUE(Eventually([&] { return relay->packetnum() + relay->dropped() == sent; },
                                   milliseconds(5000)));
            loop_.OnLoop([&] {
                relay->SetSource(MediaOf(step.from));
                return 0;
            });
            continue;
        }
        // Each packet gets a new sequence number and so differs from the others.
        const Bytes packet = RtpPacket(0, static_cast<std::uint16_t>(++sent));
        SendFrom(SenderOf(step.from), packet);
        if (step.then == Then::Relayed) {
            relayed.push_back(Text(packet));
        } else {
            ++dropped;
            // Only the first dropped sender is kept, for the log line.
            firstDropped = firstDropped.value_or(step.from);
        }
    }
    ASSERT_TRUE(Eventually([&] { return relay->packetnum() + relay->dropped() == sent; },
                           milliseconds(5000)));
    ASSERT_TRUE(receiver.WaitFor([&](const Datagram& d) { return d.bytes == relayed.back(); },
                                 milliseconds(5000)));
    // The relayed packets arrive in order, and nothing else reaches the group's port.
    EXPECT_EQ(AudioAt(receiver, multicastport), relayed);
    EXPECT_EQ(relay->dropped(), dropped);
    if (firstDropped) {
        // One line for the call, naming the first stranger.
        const auto first = SenderOf(*firstDropped).local_endpoint();
        ASSERT_TRUE(Eventually(
            [&] { return !LinesContaining(LogText(), "RTP Receive: Dropping RTP").empty(); },
            milliseconds(5000)));
        const auto lines = LinesContaining(LogText(), "RTP Receive: Dropping RTP");
        // Several drops in one call still give a single line.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_THAT(lines[0], HasSubstr("from " + first.address().to_string() + ":" +
                                        std::to_string(first.port()) + ","));
    }
}

// In FirstOtherPortIsPinned, the first packet from a port other than the SDP one pins that port:
// it and the SDP port are both relayed afterwards, while a third port is dropped. A packet from
// the SDP port first pins nothing. A re-INVITE clears the pin, so after a move a new port can be
// pinned.
INSTANTIATE_TEST_SUITE_P(
    Sources, CallerSourceTest,
    ::testing::Values(
        SourceCase{"SdpPort", {{From::SdpPort, Then::Relayed}, {From::SdpPort, Then::Relayed}}},
        // Symmetric RTP behind a NAT that maps the port; the announced port stays the caller's.
        SourceCase{"FirstOtherPortIsPinned",
                   {{From::OtherPort, Then::Relayed},
                    {From::SdpPort, Then::Relayed},
                    {From::OtherPort, Then::Relayed},
                    {From::ThirdPort, Then::Dropped}}},
        SourceCase{"SdpPortFirstPinsNoOtherPort",
                   {{From::SdpPort, Then::Relayed},
                    {From::OtherPort, Then::Dropped},
                    {From::SdpPort, Then::Relayed}}},
        // Right port number, wrong host; and a stranger pins nothing.
        SourceCase{"OtherAddress",
                   {{From::OtherAddress, Then::Dropped},
                    {From::OtherPort, Then::Relayed},
                    {From::OtherAddress, Then::Dropped},
                    {From::ThirdPort, Then::Dropped}}},
        SourceCase{"MovedToAnotherAddress",
                   {{From::SdpPort, Then::Relayed},
                    {From::OtherAddress, Then::SourceMovesHere},
                    {From::SdpPort, Then::Dropped},
                    {From::OtherAddress, Then::Relayed}}},
        SourceCase{"MovedAgainPinsAgain",
                   {{From::OtherPort, Then::Relayed},
                    {From::SdpPort, Then::SourceMovesHere},
                    {From::ThirdPort, Then::Relayed},
                    {From::OtherPort, Then::Dropped},
                    {From::SdpPort, Then::Relayed}}},
        SourceCase{"OnHold",
                   {{From::SdpPort, Then::Relayed},
                    {From::Nowhere, Then::SourceMovesHere},
                    {From::SdpPort, Then::Dropped},
                    {From::OtherAddress, Then::Dropped},
                    {From::SdpPort, Then::SourceMovesHere},
                    {From::SdpPort, Then::Relayed}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The keys arrive in the order 1, 2, #: 1 and # through PressKey, and 2 as telephone events.
TEST_F(RtpReceiveTest, KeysSentByInfoCountWithTelephoneEvents) {
    ZoneTable(*db_).Insert("Yard", "12");
    const auto port = FreeUdpPort();
    AddGroup({"Yard", "239.255.49.1", 50, {{"127.0.1.1", -1}}}, port);
    MulticastReceiver receiver("239.255.49.1", port);

    const auto relay = Create(-1);
    loop_.OnLoop([&] {
        relay->PressKey('1');
        return 0;
    });
    Key("2");
    // The Barrier makes sure the 2 has been handled before # is pressed on the loop.
    Barrier(*relay);
    loop_.OnLoop([&] {
        relay->PressKey('#');
        return 0;
    });
    ASSERT_TRUE(SendAudioUntilForwarded(receiver));
    ASSERT_TRUE(phones_.WaitForRequests(1, milliseconds(5000)));
    EXPECT_THAT(UrlsTo("127.0.1.1"),
                ElementsAre("RTPMRx:239.255.49.1:" + std::to_string(port) + ":50"));
    EXPECT_THAT(LogText(), HasSubstr("RTP Receive: Extension received: 12"));
}

TEST_F(RtpReceiveTest, LastMediaMovesOnlyWithTheCallersDatagrams) {
    const auto beforeCreate = std::chrono::steady_clock::now();
    const auto relay = Create(-1);
    const auto created = LastMedia(relay);
    // A new relay's last media time starts at its creation.
    EXPECT_GE(created, beforeCreate);

    SendFrom(stranger_, RtpPacket(0, 1));
    ASSERT_TRUE(Eventually([&] { return relay->dropped() == 1; }, milliseconds(5000)));
    // The stranger's dropped packet leaves it unchanged.
    EXPECT_EQ(LastMedia(relay), created);

    // An event counts as much as audio: the caller is there.
    const auto beforeKey = std::chrono::steady_clock::now();
    Send(KeyPacket(1600, 5, 80, false));
    Barrier(*relay);
    const auto heard = LastMedia(relay);
    EXPECT_GE(heard, beforeKey);
    // This Barrier only sends a stranger's packet, so the time must stay put.
    Barrier(*relay);
    EXPECT_EQ(LastMedia(relay), heard);

    // A re-INVITE starts the wait for the moved media over.
    const auto beforeMove = std::chrono::steady_clock::now();
    loop_.OnLoop([&] {
        relay->SetSource({"127.0.0.1", 4000});
        return 0;
    });
    EXPECT_GE(LastMedia(relay), beforeMove);
}

struct BacklogCase {
    const char* name;
    // The group tied to the extension rather than a keyed code.
    bool tied;
    // Audio sent while the group's destination is not known yet, and right after it may be.
    int waiting;
    int newer;
    // The first of them that the group gets.
    int firstHeard;
};

class AudioBacklogTest : public RtpReceiveTest,
                         public ::testing::WithParamInterface<BacklogCase> {};

// The relay's thread looks the group up only once the previous relay has finished, which the
// test holds back until all the audio has reached the relay.
TEST_P(AudioBacklogTest, AudioWhileTheGroupOpensReachesItInOrder) {
    ZoneTable(*db_).Insert("Yard", "12");
    const auto port = FreeUdpPort();
    const int group = AddGroup({"Yard", "239.255.50.1", 50, {{"127.0.1.1", -1}}}, port);
    MulticastReceiver receiver("239.255.50.1", port);
    auto previous = std::make_shared<HeldPrevious>();

    // A tied relay gets the group's id; a keyed one gets -1 and the code 12#.
    const auto relay = Create(GetParam().tied ? group : -1, previous);
    if (!GetParam().tied) {
        Key("12#");
    }
    std::vector<std::string> audio;
    std::uint16_t sequence = 0;
    for (int i = 0; i < GetParam().waiting; ++i) {
        audio.push_back(Text(RtpPacket(0, ++sequence)));
        Send(RtpPacket(0, sequence));
    }
    // All the waiting audio has reached the relay while the previous relay still holds it back,
    // and none has been forwarded.
    Barrier(*relay);
    EXPECT_EQ(relay->packetnum(), 0);
    // Releasing the previous relay lets the group open, and the newer audio follows the backlog.
    previous->done = true;
    for (int i = 0; i < GetParam().newer; ++i) {
        audio.push_back(Text(RtpPacket(0, ++sequence)));
        Send(RtpPacket(0, sequence));
    }

    ASSERT_TRUE(receiver.WaitFor([&](const Datagram& d) { return d.bytes == audio.back(); },
                                 milliseconds(5000)));
    // firstHeard counts from 1: with 60 waiting and firstHeard 11, packets 11 to 60 are heard, the
    // last 50, one second of 20 ms packets.
    const std::vector<std::string> heard(audio.begin() + GetParam().firstHeard - 1, audio.end());
    EXPECT_EQ(AudioAt(receiver, port), heard);
    ASSERT_TRUE(phones_.WaitForRequests(1, milliseconds(5000)));

    // The page counts the audio that waited for it.
    Stop(relay);
    ASSERT_TRUE(Eventually([&] { return relay->ended(); }, milliseconds(5000)));
    // The page records the packets heard: 35 in the keyed and tied cases, and 50 when the code
    // came too slowly.
    EXPECT_EQ(Rows(*db_, "select rtppackets from page"),
              (std::vector<std::vector<std::string>>{{std::to_string(heard.size())}}));
}

INSTANTIATE_TEST_SUITE_P(Lookups, AudioBacklogTest,
                         ::testing::Values(BacklogCase{"KeyedCode", false, 30, 5, 1},
                                           // Only the last second waits.
                                           BacklogCase{"KeyedCodeTooSlow", false, 60, 0, 11},
                                           BacklogCase{"TiedGroup", true, 30, 5, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrana::test
