// Live paging through a real record-routing proxy (Kamailio) from a real softphone (baresip):
// the service's extension registers with the proxy's digest challenge, the softphone calls it
// through the proxy, puts the call on hold and back, and hangs up, with every request inside
// the call taking the route that the proxy recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/protocol/envelope.h"
#include "tests/audio/wavbuilder.h"
#include "tests/e2e/baresipphone.h"
#include "tests/e2e/kamailioproxy.h"
#include "tests/e2e/pagingfixture.h"
#include "tests/support/freeport.h"
#include "tests/support/tempdir.h"

namespace zentrana::test {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kRtpHeaderSize = 12;
// The caller's microphone plays this long, longer than any call here.
constexpr std::size_t kCallerSamples = 8000 * 30;
// Half a second of the caller's audio at 20 ms per packet.
constexpr std::size_t kSomeCallerPackets = 25;

// The test users of tests/e2e/kamailio/kamailio.cfg.
const BaresipPhone::Account kCaller{"1001", "caller-secret", 0};
constexpr const char* kExtensionPassword = "s3cret";

bool Eventually(const std::function<bool()>& condition, Milliseconds timeout = kWait) {
    const auto deadline = SteadyClock::now() + timeout;
    while (!condition()) {
        if (SteadyClock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(Milliseconds(20));
    }
    return true;
}

bool IsPcmuPacket(const Datagram& datagram) {
    return datagram.bytes.size() == kRtpHeaderSize + kPacketBytes &&
           (static_cast<std::uint8_t>(datagram.bytes[1]) & 0x7F) == 0;
}

// The µ-law payloads that reached the group, in arrival order.
std::vector<std::string> PcmuPayloads(const MulticastReceiver& receiver) {
    std::vector<std::string> payloads;
    for (const auto& datagram : receiver.Datagrams()) {
        if (IsPcmuPacket(datagram)) {
            payloads.push_back(datagram.bytes.substr(kRtpHeaderSize));
        }
    }
    return payloads;
}

class ProxiedLivePaging : public PagingFixture {
  protected:
    void SetUp() override {
        if (!FindKamailio()) {
            GTEST_SKIP() << "kamailio is not installed (Debian package kamailio)";
        }
        if (!BaresipInstalled()) {
            GTEST_SKIP() << "baresip is not installed (Debian package baresip-core)";
        }
        proxy_ = std::make_unique<KamailioProxy>(work_.path());
        WriteWholeFile(Home() / "zentrana.ini",
                       "[Main]\nEnableSIP=1\nSIPServerIP=127.0.0.1\nSIPServerPort=" +
                           std::to_string(proxy_->Port()) + "\n");
        WriteWholeFile(CallerAudio(), AsText(BuildRiff({{"fmt ", FmtBody(1, 1, 8000, 16)},
                                                        {"data", Pcm16(Ramp(kCallerSamples))}})));
        StartService();
        phones.Listen(front.ip);
        phones.Listen(back.ip);
    }

    std::filesystem::path CallerAudio() const { return work_.path() / "caller.wav"; }

    void AddExtension(const std::string& extension, const std::string& group) {
        ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "ADDLOCALSIPEXTENSION",
                                   {extension, kExtensionPassword, "True", "", "5060",
                                    std::to_string(agentPort_), group, "False", ""})),
                  Reply("DEVICEMANAGER", "ADDLOCALSIPEXTENSION", kStatusOkBody));
    }

    void AllowCallers(const std::string& extension) {
        ASSERT_EQ(Ask(BuildRequest("DEVICEMANAGER", "ADDALLOWEDSIPEXTENSION", {extension})),
                  Reply("DEVICEMANAGER", "ADDALLOWEDSIPEXTENSION", kStatusOkBody));
    }

    // The extension answered the proxy's digest challenge: the console reports it registered,
    // and the proxy stored its location.
    void ExpectRegisteredThroughProxy(const std::string& extension) {
        const auto list = BuildRequest("DEVICEMANAGER", "LISTLOCALSIPEXTENSIONS", {});
        const std::string registered = "EXTENSION=\"" + extension + "\" STATUS=\"Registered\"";
        EXPECT_TRUE(Eventually([&] { return Ask(list).find(registered) != std::string::npos; }))
            << Ask(list) << NewestLog();
        EXPECT_GE(proxy_->TraceCount("registered " + extension + " at "), 1u) << proxy_->Output();
    }

    // The caller, registered with the proxy; its files go to a folder of their own.
    std::unique_ptr<BaresipPhone> RegisteredCaller() {
        BaresipPhone::Account account = kCaller;
        account.proxyPort = proxy_->Port();
        auto caller = std::make_unique<BaresipPhone>(callerFolder_.path(), account, CallerAudio());
        // Its registration may be over before the control connection is: the proxy tells.
        EXPECT_TRUE(Eventually([&] { return proxy_->TraceCount("registered 1001 at ") > 0; }))
            << caller->Output() << proxy_->Output();
        return caller;
    }

    // Dials the extension at the proxy and waits until the call is up.
    void CallThroughProxy(BaresipPhone& caller, const std::string& extension) {
        ASSERT_TRUE(caller.Command(
            "dial", "sip:" + extension + "@127.0.0.1:" + std::to_string(proxy_->Port())));
        ASSERT_TRUE(caller.WaitForEvent("CALL_ESTABLISHED")) << caller.Output() << NewestLog();
    }

    // More µ-law packets than count reach the group within the timeout, each a piece of the
    // caller's audio: the service forwards the caller's packets unchanged.
    void ExpectCallerAudioBeyond(const MulticastReceiver& receiver, std::size_t count) {
        EXPECT_TRUE(Eventually([&] {
            return PcmuPayloads(receiver).size() >= count + kSomeCallerPackets;
        })) << PcmuPayloads(receiver).size()
            << " packets; " << NewestLog();
        const auto audio = ULawOf(Ramp(kCallerSamples));
        const std::string sent(audio.begin(), audio.end());
        for (const auto& payload : PcmuPayloads(receiver)) {
            EXPECT_NE(sent.find(payload), std::string::npos)
                << "a packet that the caller did not send: " << testing::PrintToString(payload);
        }
    }

    // The n-th request of the method that the caller sent (from 1) got a final 200.
    static bool Answered200(const BaresipPhone& caller, const std::string& method, std::size_t n) {
        return Eventually([&] {
            const SipTrace trace = caller.Trace();
            const auto sent = trace.RequestsSent(method);
            return sent.size() >= n && trace.FinalAnswer(method, sent[n - 1]) == 200;
        });
    }

    // Holds the call and takes it back: the re-INVITEs are answered, the phones keep
    // listening, and the caller's audio reaches the group again after the resume.
    void ExpectHoldAndResumeKeepThePage(BaresipPhone& caller, const MulticastReceiver& receiver,
                                        std::size_t startCommands) {
        EXPECT_TRUE(caller.Command("hold"));
        EXPECT_TRUE(Answered200(caller, "INVITE", 2)) << Messages(caller) << NewestLog();
        std::this_thread::sleep_for(kAbsenceWait);
        EXPECT_EQ(phones.Requests().size(), startCommands) << "on hold; " << NewestLog();

        EXPECT_TRUE(caller.Command("resume"));
        EXPECT_TRUE(Answered200(caller, "INVITE", 3)) << Messages(caller) << NewestLog();
        ExpectCallerAudioBeyond(receiver, PcmuPayloads(receiver).size());
        EXPECT_EQ(phones.Requests().size(), startCommands) << "resumed; " << NewestLog();
    }

    // Hangs up: the BYE goes the route that the proxy recorded, and its 200 reaches the caller
    // before any retransmission.
    void HangUpThroughProxy(BaresipPhone& caller) {
        ASSERT_TRUE(caller.Command("hangup"));
        EXPECT_TRUE(caller.WaitForEvent("CALL_CLOSED"));
        EXPECT_TRUE(Answered200(caller, "BYE", 1)) << Messages(caller) << NewestLog();
        const SipTrace trace = caller.Trace();
        const auto byes = trace.RequestsSent("BYE");
        ASSERT_EQ(byes.size(), 1u) << Messages(caller);
        EXPECT_EQ(trace.TimesSent("BYE", byes[0]), 1u) << Messages(caller);
        EXPECT_EQ(proxy_->TraceCount("loose-routed BYE"), 1u) << Messages(caller);
    }

    // What the caller sent and received, and what passed the proxy.
    std::string Messages(const BaresipPhone& caller) const {
        std::string text = "caller:\n" + caller.Trace().Summary() + "proxy:\n";
        for (const auto& line : proxy_->Trace()) {
            text += line + "\n";
        }
        return text;
    }

    std::vector<std::string> RequestsTo(const Phone& phone) const {
        return phones.RequestsTo(phone.ip);
    }

    const Phone front{"Front", FakePhoneAddress(0), "", "", 30};
    const Phone back{"Back", FakePhoneAddress(1), "", "", -1};

  private:
    TempDir work_;
    TempDir callerFolder_;
    unsigned short agentPort_ = FreeUdpPort();
    std::unique_ptr<KamailioProxy> proxy_;
};

TEST_F(ProxiedLivePaging, ACallPagesTheGroupOfTheExtensionAcrossHoldUntilTheCallerHangsUp) {
    AddGroup("Lobby", "239.255.81.1", 24030, 40);
    AddPhones("Lobby", {front, back});
    AddExtension("2000", "Lobby");
    AllowCallers("1001");
    const auto receiver = Receiver("239.255.81.1", 24030);
    if (!receiver) {
        GTEST_SKIP() << "this machine cannot carry multicast on the loopback interface";
    }
    ExpectRegisteredThroughProxy("2000");
    const auto caller = RegisteredCaller();

    ASSERT_NO_FATAL_FAILURE(CallThroughProxy(*caller, "2000"));
    const std::string frontStart = Start(front, 30, "239.255.81.1", 24030);
    const std::string backStart = Start(back, 40, "239.255.81.1", 24030);
    ASSERT_TRUE(phones.WaitForRequests(2, kWait)) << NewestLog();
    EXPECT_EQ(RequestsTo(front), std::vector<std::string>{frontStart});
    EXPECT_EQ(RequestsTo(back), std::vector<std::string>{backStart});
    ExpectCallerAudioBeyond(*receiver, 0);

    ExpectHoldAndResumeKeepThePage(*caller, *receiver, 2);

    HangUpThroughProxy(*caller);
    EXPECT_TRUE(phones.WaitForRequests(4, kWait)) << NewestLog();
    EXPECT_EQ(RequestsTo(front), (std::vector<std::string>{frontStart, Stop(front)}));
    EXPECT_EQ(RequestsTo(back), (std::vector<std::string>{backStart, Stop(back)}));
}

TEST_F(ProxiedLivePaging, KeysOneTwoHashFromTheSoftphonePageTheGroupOfZoneTwelve) {
    AddGroup("Lobby", "239.255.81.2", 24032, 40);
    AddGroup("Yard", "239.255.81.3", 24034, 60);
    AddPhones("Lobby", {front});
    AddPhones("Yard", {back});
    for (const auto& [zone, code] :
         std::vector<std::pair<std::string, std::string>>{{"North", "34"}, {"Yard", "12"}}) {
        ASSERT_EQ(Ask(BuildRequest("ZONEMANAGER", "ADDZONE", {zone, code})),
                  Reply("ZONEMANAGER", "ADDZONE", kStatusOkBody));
    }
    AddExtension("2001", "");
    AllowCallers("1001");
    const auto receiver = Receiver("239.255.81.3", 24034);
    if (!receiver) {
        GTEST_SKIP() << "this machine cannot carry multicast on the loopback interface";
    }
    ExpectRegisteredThroughProxy("2001");
    const auto caller = RegisteredCaller();

    ASSERT_NO_FATAL_FAILURE(CallThroughProxy(*caller, "2001"));
    for (const char* key : {"1", "2", "#"}) {
        EXPECT_TRUE(caller->Command("sndcode", key));
    }
    ASSERT_TRUE(phones.WaitForRequests(1, kWait)) << NewestLog();
    const std::string backStart = Start(back, 60, "239.255.81.3", 24034);
    EXPECT_EQ(RequestsTo(back), std::vector<std::string>{backStart});
    ExpectCallerAudioBeyond(*receiver, 0);

    HangUpThroughProxy(*caller);
    EXPECT_TRUE(phones.WaitForRequests(2, kWait)) << NewestLog();
    EXPECT_EQ(RequestsTo(back), (std::vector<std::string>{backStart, Stop(back)}));
    EXPECT_TRUE(RequestsTo(front).empty());
}

}  // namespace
}  // namespace zentrana::test
