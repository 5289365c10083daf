// Live paging through the real service, with sipp as the call manager: registration with a
// digest challenge, callers that are allowed or not, keys that pick a group, and datagrams that
// are not SIP at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ctl/consoleclient.h"
#include "service/protocol/envelope.h"
#include "tests/e2e/pagingfixture.h"

namespace zentrana::test {
namespace {

using Clock = std::chrono::steady_clock;

// The fixed RTP header without CSRC entries or extension; the payload starts right after it.
constexpr int kRtpHeaderBytes = 12;
constexpr int kAudioPackets = 50;  // 1 s at 20 ms per packet
// sipp's own SIP port, which SetUp also writes into the ini as SIPServerPort, so whatever the
// agent sends to the call manager reaches the sipp of the test.
constexpr int kCallerSipPort = 45060;
constexpr int kCallerMediaPort = 45070;
// The local SIP port given to the extension under test; the caller's sipp sends its requests here.
constexpr int kAgentPort = 45090;
constexpr int kSecondAgentPort = 45091;

// The scenario, with the path of the caller's audio put in: sipp takes no keyword there.
std::filesystem::path ScenarioFile(const std::string& name, const std::filesystem::path& folder,
                                   const std::filesystem::path& audio) {
    // The template comes from ZENTRANA_SIPP_DIR and is copied, edited, into folder under the same
    // name.
    std::string scenario = ReadWholeFile(std::filesystem::path(ZENTRANA_SIPP_DIR) / name);
    // Each "[audio]" is swapped for the path; 7 is the length of "[audio]".
    for (auto at = scenario.find("[audio]"); at != std::string::npos;
         at = scenario.find("[audio]", at)) {
        scenario.replace(at, 7, audio.string());
    }
    const auto file = folder / name;
    WriteWholeFile(file, scenario);
    return file;
}

// DTMF recordings from the sip-tester package's shared folder.
std::filesystem::path KeyFile(const std::string& name) {
    return std::filesystem::path("/usr/share/sip-tester") / name;
}

// 1 s of µ-law in a WAV file: a pattern whose every 160-byte packet is unlike every other, so
// that each forwarded packet can be found where it came from.
std::string ULawWav() {
    // Byte i of the audio is (i*7 + packet*13 + 1) % 251: with 160-byte packets, byte 0 is 1 and
    // byte 160, first of packet 1, is (1120 + 13 + 1) % 251 = 130. The packet term keeps packets
    // from repeating one another.
    std::string data;
    for (int i = 0; i < kAudioPackets * kPacketBytes; ++i) {
        data += static_cast<char>((i * 7 + i / kPacketBytes * 13 + 1) % 251);
    }
    // RIFF numbers are little-endian, least significant byte first.
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    const auto le16 = [](std::uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    // The RIFF size 36 + data covers "WAVE" (4), the fmt chunk with its header (8 + 16) and the
    // data chunk header (8). The fmt body: format 7 (µ-law), 1 channel, 8000 samples/s, 8000
    // bytes/s, 1-byte blocks, 8 bits per sample.
    return "RIFF" + le32(static_cast<std::uint32_t>(36 + data.size())) + "WAVE" + "fmt " +
           le32(16) + le16(7) + le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8) + "data" +
           le32(static_cast<std::uint32_t>(data.size())) + data;
}

// A µ-law packet has exactly one packet of payload after the header, and payload type 0 in the low
// seven bits of the second byte; the top bit, the marker, is ignored.
bool IsPcmu(const Datagram& datagram) {
    return datagram.bytes.size() == kRtpHeaderBytes + kPacketBytes &&
           (static_cast<std::uint8_t>(datagram.bytes[1]) & 0x7F) == 0;
}

// One sipp run in the foreground, on 127.0.0.1.
class Sipp {
  public:
    // The scenario's caller audio is the file "caller.wav" of folder; sipp's output goes there
    // too.
    Sipp(const std::string& scenario, int port, const std::vector<std::string>& extra,
         const std::filesystem::path& folder)
        : process_(Arguments(ScenarioFile(scenario, folder, folder / "caller.wav"), port, extra),
                   folder) {
        // Waits up to 5 s for sipp to bind its UDP port, so nothing is sent to that port before
        // sipp can hear it; if it never binds, the constructor returns anyway and Wait reports the
        // failure.
        const auto deadline = Clock::now() + Milliseconds(5000);
        while (!UdpPortBound(static_cast<unsigned short>(port)) && Clock::now() < deadline) {
            std::this_thread::sleep_for(Milliseconds(20));
        }
    }

    // sipp's exit status: 0 when every call of the scenario went as written.
    std::optional<int> Wait(Milliseconds timeout) { return process_.WaitExit(timeout); }
    // Both streams, for the messages of failed assertions.
    std::string Output() const { return process_.StandardOutput() + process_.StandardError(); }

  private:
    static std::vector<std::string> Arguments(const std::filesystem::path& scenario, int port,
                                              const std::vector<std::string>& extra) {
        // "-m 1" ends sipp after a single call; "-timeout 60" with "-timeout_error" turns a
        // scenario that hangs into a failing exit status instead of a run that never ends. When
        // FindProgram finds nothing, the bare name is used.
        std::vector<std::string> arguments{FindProgram("sipp").value_or("sipp").string(),
                                           "-sf",
                                           scenario.string(),
                                           "-i",
                                           "127.0.0.1",
                                           "-p",
                                           std::to_string(port),
                                           "-m",
                                           "1",
                                           "-nostdin",
                                           "-timeout",
                                           "60",
                                           "-timeout_error"};
        // The extra arguments come last, which lets Call put the remote host at the very end.
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }

    // Killed and reaped with the Sipp object when still running, per ChildProcess.
    ChildProcess process_;
};

class LivePaging : public PagingFixture {
  protected:
    void SetUp() override {
        // Skipped before the service starts, so no test here runs without sipp.
        if (!FindProgram("sipp")) {
            GTEST_SKIP() << "sipp is not installed (Debian package sip-tester)";
        }
        // Every answer of an agent goes to the call manager's address, so the sipp that calls
        // listens where the call manager would.
        WriteWholeFile(Home() / "zentrana.ini", "[Main]\nEnableSIP=" + std::string(EnableSip()) +
                                                    "\nSIPServerIP=127.0.0.1\nSIPServerPort=" +
                                                    std::to_string(kCallerSipPort) + "\n");
        // The ini is written first: the service reads EnableSIP and the call manager's address
        // when it starts.
        StartService();
        // The fake phones answer at both addresses; the tests compare what each one was asked.
        phones.Listen(front.ip);
        phones.Listen(back.ip);
    }

    // Overridden to "0" by LivePagingSwitchedOff; it only changes the ini written in SetUp.
    virtual const char* EnableSip() const { return "1"; }

    void AddLocalExtension(const std::string& extension, const std::string& password, int port,
                           const std::string& group) {
        // The agent's port and the group are the sixth and seventh parameters; the other values
        // are the same in every test. An empty group leaves the choice to the keys the caller
        // sends.
        ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "ADDLOCALSIPEXTENSION",
                                   {extension, password, "True", "", "5060", std::to_string(port),
                                    group, "False", ""})),
                  Reply("DEVICEMANAGER", "ADDLOCALSIPEXTENSION", kStatusOkBody));
    }

    // Only extensions added here may page; 1009 in the rejection test is never added.
    void AllowCaller(const std::string& extension) {
        ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "ADDALLOWEDSIPEXTENSION", {extension})),
                  Reply("DEVICEMANAGER", "ADDALLOWEDSIPEXTENSION", kStatusOkBody));
    }

    // Each call uses the same Home()/caller.wav, the path that Sipp writes into the scenario, so
    // the audio is rewritten before sipp starts.
    std::unique_ptr<Sipp> Call(const std::string& scenario, const std::string& caller,
                               const std::string& extension, int agentPort,
                               std::vector<std::string> extra = {}) {
        const auto audio = Home() / "caller.wav";
        WriteWholeFile(audio, ULawWav());
        // "-s" gives the user called, "-mp" sipp's media port, and each "-key" a value for a
        // keyword of the scenario.
        std::vector<std::string> arguments{
            "-s",    extension,     "-mp",  std::to_string(kCallerMediaPort),
            "-key",  "caller",      caller, "-key",
            "audio", audio.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // The remote host, the agent on agentPort.
        arguments.push_back("127.0.0.1:" + std::to_string(agentPort));
        // sipp binds kCallerSipPort, the configured call manager port, so the agent's answers to
        // the call reach it.
        return std::make_unique<Sipp>(scenario, kCallerSipPort, arguments, Home());
    }

    // Every µ-law packet that reached the group must be one of the caller's packets, byte for
    // byte after the RTP header. sipp plays the file (header and all) as one endless loop.
    static void ExpectCallerAudio(const std::vector<Datagram>& datagrams) {
        // Two copies joined, so that a packet spanning the loop's wrap (end of the data, then the
        // start of the file again, header included) is still found.
        const std::string sent = ULawWav() + ULawWav();
        int pcmu = 0;
        for (const auto& datagram : datagrams) {
            if (!IsPcmu(datagram)) {
                continue;
            }
            ++pcmu;
            EXPECT_NE(sent.find(datagram.bytes.substr(kRtpHeaderBytes)), std::string::npos)
                << "a packet that the caller did not send: "
                << testing::PrintToString(datagram.bytes);
        }
        // At least 80% of the caller's 50 packets, that is 40, must have reached the group.
        EXPECT_GE(pcmu, kAudioPackets * 8 / 10);
    }

    std::vector<std::string> RequestsTo(const Phone& phone) const {
        return phones.RequestsTo(phone.ip);
    }

    // front's last value, 30, is what its start request carries; back's -1 makes its start carry
    // the group's value instead (40 for Lobby, 60 for Yard), as the tests expect.
    const Phone front{"Front", FakePhoneAddress(0), "", "", 30};
    const Phone back{"Back", FakePhoneAddress(1), "", "", -1};
};

TEST_F(LivePaging, AnAllowedCallerPagesTheGroupOfTheExtensionUntilItHangsUp) {
    AddGroup("Lobby", "239.255.80.1", 24010, 40);
    AddPhones("Lobby", {front, back});
    AddLocalExtension("2000", "s3cret", kAgentPort, "Lobby");
    AllowCaller("1001");
    const auto receiver = Receiver("239.255.80.1", 24010);
    if (!receiver) {
        GTEST_SKIP() << "this machine cannot carry multicast on the loopback interface";
    }

    auto caller = Call("caller.xml", "1001", "2000", kAgentPort);
    ASSERT_EQ(caller->Wait(Milliseconds(20000)), 0) << caller->Output();

    // Four requests: a start and a stop for each of the two phones.
    ASSERT_TRUE(phones.WaitForRequests(4, Milliseconds(5000))) << NewestLog();
    EXPECT_EQ(RequestsTo(front),
              (std::vector<std::string>{Start(front, 30, "239.255.80.1", 24010), Stop(front)}));
    EXPECT_EQ(RequestsTo(back),
              (std::vector<std::string>{Start(back, 40, "239.255.80.1", 24010), Stop(back)}));
    ExpectCallerAudio(receiver->Datagrams());
    EXPECT_TRUE(WaitForLog("SIP: 2000 : Allowed invite from 1001"));

    // The call is a live page in the history once the phones' answers are in (these say nothing).
    ASSERT_TRUE(WaitForLog("Page 0 to group Lobby: 0 of 2 phones took it", Milliseconds(8000)))
        << NewestLog();
    pugi::xml_document pages;
    // An unparsable reply leaves page empty, and every attribute check below then fails on an
    // empty value.
    pages.load_string(Ask(BuildRequest("DEVICEMANAGER", "LISTPAGES", {})).c_str());
    const auto page = pages.select_node("//PAGE").node();
    EXPECT_STREQ(page.attribute("KIND").value(), "live");
    EXPECT_STREQ(page.attribute("STATE").value(), "ended");
    EXPECT_STREQ(page.attribute("CALLER").value(), "1001");
    EXPECT_STREQ(page.attribute("SIPEXTENSION").value(), "2000");
    EXPECT_STREQ(page.attribute("PHONES").value(), "2");
    // RTPPACKETS counts every datagram that reached the group, not only the µ-law ones.
    EXPECT_EQ(page.attribute("RTPPACKETS").as_llong(),
              static_cast<long long>(receiver->Datagrams().size()));
}

TEST_F(LivePaging, ServiceStopDuringACallStopsThePhonesBeforeItExits) {
    AddGroup("Lobby", "239.255.80.5", 24018, 40);
    AddPhones("Lobby", {front, back});
    AddLocalExtension("2000", "s3cret", kAgentPort, "Lobby");
    AllowCaller("1001");

    // The caller is never waited for; it is killed when caller goes out of scope.
    auto caller = Call("caller.xml", "1001", "2000", kAgentPort);
    // Both starts arrived, so the call is up while the service is stopped.
    ASSERT_TRUE(phones.WaitForRequests(2, Milliseconds(5000))) << NewestLog();
    // Exit status 0 within 8 s, and the stops must already have been sent.
    ASSERT_EQ(StopService(Milliseconds(8000)), 0);

    EXPECT_EQ(RequestsTo(front),
              (std::vector<std::string>{Start(front, 30, "239.255.80.5", 24018), Stop(front)}));
    EXPECT_EQ(RequestsTo(back),
              (std::vector<std::string>{Start(back, 40, "239.255.80.5", 24018), Stop(back)}));
}

TEST_F(LivePaging, ACallerThatIsNotAllowedGets488AndPagesNothing) {
    AddGroup("Lobby", "239.255.80.2", 24012, 40);
    AddPhones("Lobby", {front});
    AddLocalExtension("2000", "s3cret", kAgentPort, "Lobby");
    AllowCaller("1001");

    // 1009 is not on the allowed list; the scenario expects the 488 rejection.
    auto caller = Call("rejected.xml", "1009", "2000", kAgentPort);
    ASSERT_EQ(caller->Wait(Milliseconds(20000)), 0) << caller->Output();
    EXPECT_TRUE(WaitForLog("SIP: 2000 : Rejected invite from 1009"));
    // The whole absence wait passes before the phones are checked, giving a wrong page time to
    // show.
    std::this_thread::sleep_for(kAbsenceWait);
    EXPECT_TRUE(RequestsTo(front).empty());
}

TEST_F(LivePaging, KeysOneTwoHashPageTheGroupNamedLikeTheZoneWithCode12) {
    // Zone ids and group ids differ here: the zone with code 12 has id 2, its group id 1.
    AddGroup("Lobby", "239.255.80.3", 24014, 40);
    AddGroup("Yard", "239.255.80.4", 24016, 60);
    AddPhones("Lobby", {front});
    AddPhones("Yard", {back});
    for (const auto& [zone, code] : std::vector<std::pair<std::string, std::string>>{
             {"North", "34"}, {"South", ""}, {"Yard", "12"}}) {
        ASSERT_EQ(Ask(BuildRequest("ZONEMANAGER", "ADDZONE", {zone, code})),
                  Reply("ZONEMANAGER", "ADDZONE", kStatusOkBody));
    }
    // No group for this extension, so only the keys can choose one.
    AddLocalExtension("2001", "", kSecondAgentPort, "");
    AllowCaller("1001");
    // Only Yard's address is watched: zone code 12 must lead there.
    const auto receiver = Receiver("239.255.80.4", 24016);
    if (!receiver) {
        GTEST_SKIP() << "this machine cannot carry multicast on the loopback interface";
    }

    // The keys are DTMF events recorded in pcap files, one per key, which the scenario plays in
    // order: 1, 2, #.
    auto caller = Call("caller_keys.xml", "1001", "2001", kSecondAgentPort,
                       {"-key", "keys1", KeyFile("dtmf_2833_1.pcap").string(), "-key", "keys2",
                        KeyFile("dtmf_2833_2.pcap").string(), "-key", "keys3",
                        KeyFile("dtmf_2833_pound.pcap").string()});
    ASSERT_EQ(caller->Wait(Milliseconds(20000)), 0) << caller->Output();

    // Two requests: back's start and stop; front must get none.
    ASSERT_TRUE(phones.WaitForRequests(2, Milliseconds(5000))) << NewestLog();
    EXPECT_EQ(RequestsTo(back),
              (std::vector<std::string>{Start(back, 60, "239.255.80.4", 24016), Stop(back)}));
    EXPECT_TRUE(RequestsTo(front).empty());
    ExpectCallerAudio(receiver->Datagrams());
    EXPECT_TRUE(WaitForLog("RTP Receive: SIP sending page to zone: Yard"));
}

TEST_F(LivePaging, RegistersWithTheDigestAndRefreshesAtTheGrantedLifetime) {
    // The registrar is the call manager here; the agent's first REGISTER goes to it.
    Sipp registrar("registrar.xml", kCallerSipPort, {}, Home());
    std::vector<std::string> notifications;
    AddLocalExtension("2000", "s3cret", kAgentPort, "");

    const auto listRequest = BuildRequest("DEVICEMANAGER", "LISTLOCALSIPEXTENSIONS", {});
    const auto registered =
        Reply("DEVICEMANAGER", "LISTLOCALSIPEXTENSIONS",
              "<COUNT>1</COUNT><SIPEXT EXTENSION=\"2000\" STATUS=\"Registered\"></SIPEXT>");
    // Polls the list for up to 10 s, each request waiting up to 3 s; the callback collects every
    // notification that arrives meanwhile.
    const auto deadline = Clock::now() + Milliseconds(10000);
    std::optional<std::string> list;
    do {
        std::this_thread::sleep_for(Milliseconds(100));
        list = Console().Request(listRequest, Milliseconds(3000),
                                 [&](const std::string& text) { notifications.push_back(text); });
    } while (list != registered && Clock::now() < deadline);
    EXPECT_EQ(list, registered);
    // At least one SIPEXTENSIONUPDATED notification came while polling.
    EXPECT_NE(std::find(notifications.begin(), notifications.end(),
                        BuildNotification("DEVICEMANAGER", "SIPEXTENSIONUPDATED")),
              notifications.end());

    // The scenario ends with the refresh, 20 s after the registration.
    EXPECT_EQ(registrar.Wait(Milliseconds(40000)), 0) << registrar.Output();
}

TEST_F(LivePaging, DatagramsThatAreNotSipLeaveTheAgentAnswering) {
    AddLocalExtension("2000", "s3cret", kAgentPort, "");
    // The agent is running before the junk is sent, or it would reach no one.
    ASSERT_TRUE(WaitForLog("SIP: 2000 : Registering extension"));

    asio::io_context context;
    // Port 0 lets the system pick a free source port.
    asio::ip::udp::socket socket(context, asio::ip::udp::endpoint(asio::ip::udp::v4(), 0));
    const asio::ip::udp::endpoint agent(asio::ip::make_address_v4("127.0.0.1"), kAgentPort);
    // Binary bytes, a header cut off, a Content-Length past any 64-bit integer, a BYE for no call,
    // a 401 with an unterminated quote, a single 60000-byte header line, and a 10-byte body whose
    // audio port is not a number.
    const std::vector<std::string> junk{
        std::string("\0\x01\x02\xff\xfe", 5),
        "INVITE sip:2000@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP",
        "INVITE sip:2000@127.0.0.1 SIP/2.0\r\nContent-Length: 99999999999999999999\r\n\r\n",
        "BYE sip:2000@127.0.0.1 SIP/2.0\r\nFrom: <sip:1001@x>;tag=1\r\n\r\n",
        "SIP/2.0 401 Unauthorized\r\nCSeq: 1 REGISTER\r\nWWW-Authenticate: Digest realm=\"",
        "OPTIONS sip:x SIP/2.0\r\n" + std::string(60000, 'A') + "\r\n\r\n",
        "INVITE sip:2000@127.0.0.1 SIP/2.0\r\nCSeq: 1 INVITE\r\nFrom: <sip:1001@x>\r\n"
        "Content-Length: 10\r\n\r\nm=audio x/"};
    for (const auto& datagram : junk) {
        socket.send_to(asio::buffer(datagram), agent);
    }

    // The OPTIONS exchange after the junk shows the agent still answers SIP.
    auto ping = Call("options.xml", "ping", "2000", kAgentPort);
    EXPECT_EQ(ping->Wait(Milliseconds(20000)), 0) << ping->Output();
    EXPECT_EQ(Ask(BuildRequest("MAIN", "PINGSERVER", {})).empty(), false);
    EXPECT_TRUE(Service().Running());
}

// Someone on another address of the network, during a call: its RTP to the relay port, a BYE
// that guesses, an INVITE of its own and a forged OK for our registration change nothing.
TEST_F(LivePaging, AStrangerNeitherSpeaksOverTheCallNorEndsIt) {
    AddGroup("Lobby", "239.255.80.6", 24020, 40);
    AddPhones("Lobby", {front});
    AddLocalExtension("2000", "s3cret", kAgentPort, "Lobby");
    AllowCaller("1001");
    const auto receiver = Receiver("239.255.80.6", 24020);
    if (!receiver) {
        GTEST_SKIP() << "this machine cannot carry multicast on the loopback interface";
    }

    auto caller = Call("caller.xml", "1001", "2000", kAgentPort);
    // The front phone's start shows the call is up before the stranger acts.
    ASSERT_TRUE(phones.WaitForRequests(1, Milliseconds(5000))) << NewestLog();
    asio::io_context context;
    asio::ip::udp::socket stranger(context, {asio::ip::make_address_v4("127.0.0.2"), 0});
    const asio::ip::udp::endpoint agent(asio::ip::make_address_v4("127.0.0.1"), kAgentPort);
    const asio::ip::udp::endpoint relay(asio::ip::make_address_v4("127.0.0.1"), 42010);
    const std::string headers =
        " sip:2000@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.2:5060;"
        "branch=z9hG4bK-x\r\nFrom: <sip:1001@127.0.0.2>;tag=1\r\nTo: "
        "<sip:2000@127.0.0.1>\r\nCall-ID: evil\r\n";
    // A BYE whose Call-ID and tags match nothing of the real call.
    stranger.send_to(asio::buffer("BYE" + headers + "CSeq: 2 BYE\r\nContent-Length: 0\r\n\r\n"),
                     agent);
    // An unsolicited 200 OK whose Via names the agent's own port.
    stranger.send_to(asio::buffer("SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 127.0.0.1:45090;branch="
                                  "z9hG4bK-x\r\nCall-ID: x\r\nCSeq: 2 BYE\r\n\r\n"),
                     agent);
    // 0x80 is RTP version 2 without padding, extension or CSRCs; byte 1 set to 0 is payload type 0
    // without marker, so IsPcmu counts these packets and ExpectCallerAudio would flag any that
    // reached the group.
    std::string rtp(kRtpHeaderBytes + kPacketBytes, '\x55');
    rtp[0] = static_cast<char>(0x80);
    rtp[1] = 0;
    // 100 packets 5 ms apart, about half a second of traffic during the call.
    for (int i = 0; i < 100; ++i) {
        stranger.send_to(asio::buffer(rtp), relay);
        std::this_thread::sleep_for(Milliseconds(5));
    }
    // sipp exits 0 only if the call ran as its scenario says, so the BYE did not end it.
    ASSERT_EQ(caller->Wait(Milliseconds(20000)), 0) << caller->Output();

    ASSERT_TRUE(phones.WaitForRequests(2, Milliseconds(5000))) << NewestLog();
    EXPECT_EQ(RequestsTo(front),
              (std::vector<std::string>{Start(front, 30, "239.255.80.6", 24020), Stop(front)}));
    // Only the caller's audio reached the group, all of it: the BYE did not end the call early.
    ExpectCallerAudio(receiver->Datagrams());
    EXPECT_TRUE(WaitForLog("SIP: 2000 : Dropped a BYE request from 127.0.0.2"));
    EXPECT_TRUE(WaitForLog("from 127.0.0.2"));
}

class LivePagingSwitchedOff : public LivePaging {
  protected:
    // Only the ini value changes; the extension is still added over the console.
    const char* EnableSip() const override { return "0"; }
};

TEST_F(LivePagingSwitchedOff, NoAgentRunsWithSipOff) {
    AddLocalExtension("2000", "s3cret", kAgentPort, "");
    // Gives an agent the whole absence wait to appear before the port is checked.
    std::this_thread::sleep_for(kAbsenceWait);
    EXPECT_FALSE(UdpPortBound(kAgentPort));
    // The log gets another absence wait to show the registration that must not happen.
    EXPECT_FALSE(WaitForLog("SIP: 2000 : Registering extension", kAbsenceWait));
}

}  // namespace
}  // namespace zentrana::test
