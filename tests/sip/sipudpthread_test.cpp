#include "service/sip/sipudpthread.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <thread>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/host/settings.h"
#include "service/host/settingsstore.h"
#include "service/sip/sipdigest.h"
#include "tests/sip/sippeer.h"
#include "tests/storage/storagefixture.h"

namespace zentrana {
namespace {

using test::HeaderValue;
using test::ParameterValue;

// The zone passed in the config. Every relay made must report it.
constexpr int kZone = 7;
// The caller's audio port in offers. Relays and the connect sound must name it.
constexpr int kCallerAudioPort = 24580;

// A connect-sound sender that only remembers how it was stopped.
class FakeSound : public TRTPSend {
  public:
    // The agent sees the sound as finished only once it has been stopped, because the file never
    // finishes on its own.
    void SetStopped() override { stopped = true; }
    bool wavfinished() const override { return false; }
    bool finished() const override { return stopped; }
    void Terminate() override { terminated = true; }

    // Atomic because the agent sets these while the test reads them.
    std::atomic<bool> stopped{false};
    std::atomic<bool> terminated{false};
};

// Pairs the request the agent handed to the sound hook with the sender it got back, so that a test
// can check both.
struct PlayedSound {
    ConnectSound sound;
    std::shared_ptr<FakeSound> sender;
};

// A minimal offer of one audio stream with payload 0 and no direction attribute.
std::string Sdp(const std::string& host, int port) {
    return "v=0\r\no=- 1 1 IN IP4 " + host + "\r\ns=-\r\nc=IN IP4 " + host +
           "\r\nt=0 0\r\nm=audio " + std::to_string(port) + " RTP/AVP 0\r\n";
}

// An agent on a free loopback port whose SIP server is a socket of the test.
class SipAgentTest : public test::StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        // Settings start from the defaults for the test directory, and tests change them at
        // runtime through Update.
        settings_ = std::make_unique<SettingsStore>(DefaultSettings(Dir()), Dir() / "zentrana.ini");
    }

    void TearDown() override {
        // The agent is stopped and dropped on the loop before the storage fixture tears down. If a
        // test has already reset it, there is nothing left to do.
        loop_.Run([this] {
            if (agent_) {
                agent_->SetStopped();
                agent_.reset();
            }
        });
        StorageTest::TearDown();
    }

    // The server address is the registrar_ socket and the agent's own port is agentport_. The
    // userid and password are the values the digest checks recompute.
    SipAgentConfig Config() const {
        SipAgentConfig config;
        config.host = "127.0.0.1";
        config.port = registrar_.port();
        config.userid = "5001";
        config.password = "secret";
        config.clienthost = "127.0.0.1";
        config.clientport = agentport_;
        config.sipzoneid = kZone;
        config.playconnectsoundfile = true;
        config.connectsoundfile = "connect.wav";
        return config;
    }

    void Start(SipAgentConfig config) {
        SipAgentHooks hooks;
        // Every relay is made by FakeRelays, which keeps the previous relay so that a hand-over
        // can be checked.
        hooks.relays = [this](const CallerMedia& media, int zoneid, const LiveCall& call,
                              std::shared_ptr<TRTPReceiveQX> previous) {
            return relays_.Create(media, zoneid, call, std::move(previous));
        };
        // The agent reads the fixture's clock, so only Advance moves its time.
        hooks.now = [this] {
            std::lock_guard lock(mutex_);
            return now_;
        };
        hooks.sounds = [this](const ConnectSound& sound) {
            auto sender = std::make_shared<FakeSound>();
            std::lock_guard lock(mutex_);
            sounds_.push_back({sound, sender});
            return sender;
        };
        hooks.allowed = [this] {
            std::lock_guard lock(mutex_);
            return allowed_;
        };
        // hooks and config are captured by reference, which relies on Run finishing the call
        // before Start returns.
        loop_.Run(
            [&] { agent_ = TSIPUDPThread::CreateIt(loop_.events(), *settings_, hooks, config); });
    }
    void Start() { Start(Config()); }

    // Moves the agent's clock; its next pass (within 50 ms) sees the new time.
    void Advance(std::chrono::steady_clock::duration by) {
        {
            std::lock_guard lock(mutex_);
            now_ += by;
        }
        // 120 ms leaves time for more than two 50 ms passes, so the agent has acted on the new
        // time before the test checks.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }

    void Allow(std::vector<std::string> extensions) {
        std::lock_guard lock(mutex_);
        // The hook reads the list under the same lock, so the next INVITE sees the new one.
        allowed_ = std::move(extensions);
    }
    std::vector<PlayedSound> Sounds() {
        std::lock_guard lock(mutex_);
        // Returns a copy, so the test reads a snapshot while the agent may still append.
        return sounds_;
    }

    std::string Request(const std::string& method, int cseq, const std::string& caller,
                        const std::string& body = {}, const std::string& callid = "call-1") {
        // The request appears to come from registrar_: Via and Contact name its port, so answers
        // and any BYE the agent sends to the caller land on that socket. The branch is built from
        // the CSeq, From is tagged callertag, To is untagged, and Content-Type is added only when
        // there is a body.
        return method + " sip:5001@127.0.0.1:" + std::to_string(agentport_) +
               " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(registrar_.port()) +
               ";branch=z9hG4bK-" + std::to_string(cseq) + "\r\nFrom: <sip:" + caller +
               "@127.0.0.1>;tag=callertag\r\nTo: <sip:5001@127.0.0.1>\r\nCall-ID: " + callid +
               "\r\nCSeq: " + std::to_string(cseq) + " " + method + "\r\nContact: <sip:" + caller +
               "@127.0.0.1:" + std::to_string(registrar_.port()) + ">\r\nMax-Forwards: 70\r\n" +
               (body.empty() ? "" : "Content-Type: application/sdp\r\n") +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }

    // The registrar's answer to a REGISTER it received, with further header lines.
    static std::string Answer(const std::string& request, const std::string& statusline,
                              const std::string& extra) {
        // Copies Via, From, Call-ID and CSeq from the request and tags its To with reg. Each extra
        // line must end in CR LF.
        return "SIP/2.0 " + statusline + "\r\nVia: " + HeaderValue(request, "Via") +
               "\r\nFrom: " + HeaderValue(request, "From") +
               "\r\nTo: " + HeaderValue(request, "To") +
               ";tag=reg\r\nCall-ID: " + HeaderValue(request, "Call-ID") +
               "\r\nCSeq: " + HeaderValue(request, "CSeq") + "\r\n" + extra +
               "Content-Length: 0\r\n\r\n";
    }

    // Sends from registrar_, so the agent sees the SIP server's address as the source.
    void Send(const std::string& text) { registrar_.SendTo(agentport_, text); }
    std::string Exchange(const std::string& text) {
        Send(text);
        // If no answer arrives, "(no answer)" takes its place, so any check on the answer fails
        // and shows why.
        std::string answer = registrar_.ReceiveAnswer().value_or("(no answer)");
        // The agent answers before it starts a relay; let it finish the datagram.
        loop_.Run([] {});
        return answer;
    }
    // The first datagram to reach the registrar after Start, which is the agent's REGISTER.
    std::string FirstRegister() { return registrar_.Receive().value_or("(no REGISTER)"); }

    test::LoopThread loop_;
    test::UdpPeer registrar_;
    // A fresh port for each fixture. The 401/407 test picks another before each new agent.
    int agentport_ = test::FreeUdpPort();
    std::unique_ptr<SettingsStore> settings_;
    test::FakeRelays relays_;
    std::mutex mutex_;
    std::vector<std::string> allowed_;
    std::vector<PlayedSound> sounds_;
    // The fake clock starts at the real time and moves only through Advance.
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
    std::shared_ptr<TSIPUDPThread> agent_;
};

// The caller's request inside the call that answer (our 200) opened: its To carries our tag.
std::string InCall(std::string request, const std::string& answer) {
    // Relies on the To line being exactly as Request writes it. The tag from our answer's To is
    // inserted right after that text, before its CR LF.
    const std::string to = "\r\nTo: <sip:5001@127.0.0.1>";
    const std::size_t at = request.find(to);
    return request.insert(at + to.size(),
                          ";tag=" + ParameterValue(HeaderValue(answer, "To"), "tag"));
}

TEST_F(SipAgentTest, FirstRegisterNamesTheExtensionAndItsOwnAddress) {
    Start();
    const std::string text = FirstRegister();
    const std::string server = "127.0.0.1:" + std::to_string(registrar_.port());
    // rfind at position 0 checks that the text starts with this request line.
    EXPECT_EQ(text.rfind("REGISTER sip:" + server + " SIP/2.0\r\n", 0), 0u) << text;
    // The first REGISTER has CSeq 1 and the short Allow line.
    EXPECT_EQ(HeaderValue(text, "CSeq"), "1 REGISTER");
    EXPECT_EQ(HeaderValue(text, "To"), "<sip:5001@" + server + ">");
    EXPECT_EQ(HeaderValue(text, "Allow"), "INVITE, ACK, CANCEL, OPTIONS, BYE");
    EXPECT_NE(HeaderValue(text, "Contact")
                  .find("<sip:5001@127.0.0.1:" + std::to_string(agentport_) + ";rinstance="),
              std::string::npos)
        << text;
    EXPECT_FALSE(LogLinesContaining("SIP: 5001 : Registering extension").empty());
}

TEST_F(SipAgentTest, ChallengeIsAnsweredWithDigestCredentialsOnTheSameRegistration) {
    const struct {
        int status;
        const char* challengeHeader;
        const char* credentialsHeader;
    } cases[] = {
        {401, "WWW-Authenticate", "Authorization"},
        {407, "Proxy-Authenticate", "Proxy-Authorization"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Each case needs its own agent on a new port, because the previous case's agent was
        // stopped at the end of the loop.
        agentport_ = test::FreeUdpPort();
        Start();
        const std::string first = FirstRegister();
        // The challenge answers the first REGISTER and names the realm and nonce that the
        // credentials must use.
        Send(Answer(first, std::to_string(c.status) + " Challenge",
                    std::string(c.challengeHeader) +
                        ": Digest realm=\"zentrana.test\", nonce=\"n0nce\"\r\n"));
        const std::string second = registrar_.Receive().value_or("(no REGISTER)");

        // The second REGISTER belongs to the same registration: the same Call-ID and From tag, but
        // a new branch and CSeq 2.
        EXPECT_EQ(HeaderValue(second, "Call-ID"), HeaderValue(first, "Call-ID"));
        EXPECT_EQ(ParameterValue(HeaderValue(second, "From"), "tag"),
                  ParameterValue(HeaderValue(first, "From"), "tag"));
        EXPECT_NE(ParameterValue(HeaderValue(second, "Via"), "branch"),
                  ParameterValue(HeaderValue(first, "Via"), "branch"));
        EXPECT_EQ(HeaderValue(second, "CSeq"), "2 REGISTER");
        const std::string credentials = HeaderValue(second, c.credentialsHeader);
        const std::string uri = "sip:127.0.0.1:" + std::to_string(registrar_.port());
        // The response must match DigestResponse over the config's user and password and the
        // registrar URI.
        EXPECT_EQ(ParameterValue(credentials, "response"),
                  "\"" +
                      DigestResponse("5001", "zentrana.test", "secret", "n0nce", "REGISTER", uri) +
                      "\"")
            << second;
        EXPECT_EQ(ParameterValue(credentials, "uri"), "\"" + uri + "\"");
        if (c.status == 407) {
            // A 407 is answered with Proxy-Authorization only.
            EXPECT_EQ(HeaderValue(second, "Authorization"), "");
        }
        // Stops and drops the agent so the next case can start one; TearDown then finds nothing to
        // stop.
        loop_.Run([this] {
            agent_->SetStopped();
            agent_.reset();
        });
    }
}

TEST_F(SipAgentTest, OkForTheRegistrationRegistersTheAgent) {
    Start();
    const std::string first = FirstRegister();
    // Nothing has answered the REGISTER yet, so the agent is not registered.
    EXPECT_FALSE(agent_->registered());
    Send(
        Answer(first, "200 OK",
               "Contact: <sip:5001@127.0.0.1:" + std::to_string(agentport_) + ">;expires=120\r\n"));
    // The 200 with an expires value is handled asynchronously, so Eventually waits for the flag to
    // follow.
    EXPECT_TRUE(test::Eventually([this] { return agent_->registered(); }));
}

TEST_F(SipAgentTest, RegistrationKeepsItsCallIdAfterACall) {
    Start();
    const std::string first = FirstRegister();
    Allow({"2000"});
    // A whole call falls between the first REGISTER and its challenge.
    Exchange(Request("INVITE", 101, "2000", Sdp("127.0.0.1", kCallerAudioPort), "call-of-2000"));
    Send(
        Answer(first, "401 Unauthorized", "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n"));
    const std::string second = registrar_.Receive().value_or("(no REGISTER)");
    EXPECT_EQ(HeaderValue(second, "Call-ID"), HeaderValue(first, "Call-ID")) << second;
}

TEST_F(SipAgentTest, InviteIsAnsweredByWhetherTheCallerIsAllowed) {
    // Matching ignores case in both directions. An empty list refuses everyone unless
    // sipAllowAllExt is set.
    const struct {
        const char* caller;
        std::vector<std::string> allowed;
        bool allowall;
        bool accepted;
    } cases[] = {
        {"2000", {"1000", "2000"}, false, true},
        {"alice", {"ALICE"}, false, true},
        {"ALICE", {"alice"}, false, true},
        {"3000", {"2000"}, false, false},
        {"3000", {}, false, false},
        {"3000", {}, true, true},
    };
    Start();
    int cseq = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caller);
        Allow(c.allowed);
        // The setting changes on the running agent, so each INVITE must see the value set for its
        // own case.
        settings_->Update([&](Settings& s) { s.sipAllowAllExt = c.allowall; });
        // The relay count is taken before the INVITE, so each case checks only the relay it made.
        const std::size_t relaysBefore = relays_.Made().size();

        const std::string answer =
            Exchange(Request("INVITE", ++cseq, c.caller, Sdp("127.0.0.1", kCallerAudioPort)));

        EXPECT_EQ(HeaderValue(answer, "CSeq"), std::to_string(cseq) + " INVITE");
        if (c.accepted) {
            EXPECT_EQ(answer.rfind("SIP/2.0 200 OK\r\n", 0), 0u) << answer;
            // The SDP answer offers port 42010.
            EXPECT_NE(answer.find("\r\nm=audio 42010 "), std::string::npos) << answer;
            ASSERT_EQ(relays_.Made().size(), relaysBefore + 1);
            EXPECT_EQ(relays_.Made().back()->zoneid(), kZone);
            EXPECT_EQ(relays_.Made().back()->media().address, "127.0.0.1");
            EXPECT_EQ(relays_.Made().back()->port(), kCallerAudioPort);
            // The page history names who called (as the agent reads it, in capitals) which
            // extension.
            std::string caller = c.caller;
            std::transform(caller.begin(), caller.end(), caller.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
            EXPECT_EQ(relays_.Made().back()->call().caller, caller);
            EXPECT_EQ(relays_.Made().back()->call().extension, "5001");
        } else {
            // A refused caller gets 488 and no relay.
            EXPECT_EQ(answer.rfind("SIP/2.0 488 NOT ALLOWED\r\n", 0), 0u) << answer;
            EXPECT_EQ(relays_.Made().size(), relaysBefore);
        }
    }
    // Both the accepting and the refusing decisions are logged with the caller in capitals.
    EXPECT_FALSE(LogLinesContaining("SIP: 5001 : Allowed invite from ALICE").empty());
    EXPECT_FALSE(LogLinesContaining("SIP: 5001 : Rejected invite from 3000").empty());
}

TEST_F(SipAgentTest, SecondInviteStopsTheRunningRelayAndHandsItOver) {
    Allow({"2000"});
    Start();
    Exchange(Request("INVITE", 101, "2000", Sdp("127.0.0.1", kCallerAudioPort)));
    // A second call with another Call-ID and a port two higher.
    Exchange(Request("INVITE", 102, "2000", Sdp("127.0.0.1", kCallerAudioPort + 2), "call-2"));

    const auto made = relays_.Made();
    ASSERT_EQ(made.size(), 2u);
    // The first relay is stopped and handed to the second as its previous one, while the first had
    // none.
    EXPECT_TRUE(made[0]->stopped());
    EXPECT_FALSE(made[1]->stopped());
    EXPECT_EQ(made[1]->previous(), made[0]);
    EXPECT_EQ(made[0]->previous(), nullptr);
}

TEST_F(SipAgentTest, ByeIsAnsweredAndStopsTheRelay) {
    Allow({"2000"});
    Start();
    const std::string ok =
        Exchange(Request("INVITE", 101, "2000", Sdp("127.0.0.1", kCallerAudioPort)));
    // The BYE names the call with the tag from our OK, so it belongs to that call.
    const std::string answer = Exchange(InCall(Request("BYE", 102, "2000"), ok));

    EXPECT_EQ(answer.rfind("SIP/2.0 200 OK\r\n", 0), 0u) << answer;
    EXPECT_EQ(HeaderValue(answer, "CSeq"), "102 BYE");
    ASSERT_EQ(relays_.Made().size(), 1u);
    EXPECT_TRUE(relays_.Made()[0]->stopped());
    EXPECT_FALSE(LogLinesContaining("SIP: 5001 : Received BYE").empty());
}

TEST_F(SipAgentTest, OptionsIsAnsweredWithoutBodyAndACancelOfNothingWith481) {
    Start();
    // A CANCEL with no pending INVITE is answered with 481.
    const std::string cancel = Exchange(Request("CANCEL", 101, "2000"));
    EXPECT_EQ(cancel.rfind("SIP/2.0 481 Call/Transaction Does Not Exist\r\n", 0), 0u) << cancel;
    const std::string answer = Exchange(Request("OPTIONS", 102, "2000"));

    EXPECT_EQ(HeaderValue(answer, "CSeq"), "102 OPTIONS") << answer;
    EXPECT_EQ(answer.rfind("SIP/2.0 200 OK\r\n", 0), 0u) << answer;
    EXPECT_EQ(HeaderValue(answer, "Content-Length"), "0");
    // The answer ends with the blank line after the headers and nothing follows it.
    EXPECT_EQ(answer.substr(answer.size() - 4), "\r\n\r\n");
    EXPECT_FALSE(LogLinesContaining("SIP: 5001 : Status Code - 0").empty());
}

TEST_F(SipAgentTest, ATrustedPeerFloodingRequestsIsAnsweredButLoggedOnlyAFewTimes) {
    Start();
    // Each of the hundred requests must still be answered.
    for (int cseq = 1; cseq <= 100; ++cseq) {
        ASSERT_EQ(Exchange(Request("OPTIONS", cseq, "2000")).rfind("SIP/2.0 200 OK\r\n", 0), 0u);
    }
    const std::size_t logged = LogLinesContaining("SIP: 5001 : Received OPTIONS").size();
    // Logging for one source is limited: at least five and at most twenty-five of the hundred
    // lines appear, and no summary has been written yet.
    EXPECT_GE(logged, 5u) << "ordinary traffic is still logged";
    EXPECT_LE(logged, 25u);
    EXPECT_TRUE(LogLinesContaining("suppressed").empty());

    // Once a second has passed, the next request writes one line counting the suppressed ones,
    // plus its own line.
    Advance(std::chrono::seconds(1));
    Exchange(Request("OPTIONS", 101, "2000"));
    EXPECT_EQ(LogLinesContaining("more lines from 127.0.0.1 suppressed").size(), 1u);
    EXPECT_EQ(LogLinesContaining("SIP: 5001 : Received OPTIONS").size(), logged + 1);
}

TEST_F(SipAgentTest, HostileDatagramsAreDroppedAndTheAgentGoesOn) {
    // The shared start of the datagrams below. Its Via names no port.
    const std::string headers = "OPTIONS sip:5001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP x\r\n";
    // An empty datagram, a cut-off header, a huge Content-Length, a request without CSeq, binary
    // bytes, a 65000-byte header, a malformed m= port, and numbers too large for any integer.
    const std::string hostile[] = {
        std::string(),
        headers + "CSeq: 5 OPTIONS\r\nContent-Le",
        headers + "CSeq: 5 INVITE\r\nContent-Length: 2000000000\r\n\r\nv=0\r\nm=audio 1 RTP",
        headers + "From: <sip:2000@h>\r\nContent-Length: 0\r\n\r\n",
        std::string("\x00\xff\x13\r\n\r\nCSEQ\x01", 12),
        headers + "X-Junk: " + std::string(65000, 'a') + "\r\nCSeq: 5 OPTIONS\r\n\r\n",
        headers + "CSeq: 5 INVITE\r\nContent-Length: 18\r\n\r\nm=audio x/2 RTP/AV",
        "SIP/2.0 99999999999999999999 X\r\nCSeq: 99999999999999999999 REGISTER\r\n\r\n",
    };
    Start();
    for (const auto& datagram : hostile) {
        Send(datagram);
    }
    // The agent must still answer an ordinary request after all of them.
    const std::string answer = Exchange(Request("OPTIONS", 101, "2000"));

    EXPECT_EQ(HeaderValue(answer, "CSeq"), "101 OPTIONS") << answer.substr(0, 200);
    EXPECT_FALSE(agent_->finished());
    EXPECT_TRUE(relays_.Made().empty());
    // Logged datagrams are cut short, so even the 65000-byte one leaves a line under 2100
    // characters.
    for (const auto& line : LogLinesContaining(" : Received ")) {
        EXPECT_LT(line.size(), 2100u);
    }
}

TEST_F(SipAgentTest, ConnectSoundGoesOnlyToTheCallsMediaOnItsFirstAck) {
    Allow({"2000"});
    Start();
    // An ACK of no call starts nothing: no amplifier for forged ACKs.
    Send(Request("ACK", 100, "2000", Sdp("127.0.0.9", 30000), "no-call"));
    const std::string ok =
        Exchange(Request("INVITE", 101, "2000", Sdp("127.0.0.1", kCallerAudioPort)));
    Send(InCall(Request("ACK", 101, "2000", Sdp("127.0.0.2", 30000)), ok));
    // A second ACK must not start another sound.
    Send(InCall(Request("ACK", 101, "2000"), ok));
    // The answered OPTIONS gives the agent time to handle the ACKs sent before it.
    Exchange(Request("OPTIONS", 102, "2000"));

    const auto sounds = Sounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].sound.host, "127.0.0.1");
    EXPECT_EQ(sounds[0].sound.port, kCallerAudioPort);
    EXPECT_EQ(sounds[0].sound.audiofile, "connect.wav");
    // The pre-delay comes from the current settings.
    EXPECT_EQ(sounds[0].sound.timing.preDelayMs, settings_->Current().sipPreDelay);
    EXPECT_FALSE(sounds[0].sender->stopped);
}

// A socket on another loopback address: neither the SIP server nor a trusted peer.
class Stranger {
  public:
    // Port 0 lets the system pick a free port on 127.0.0.2.
    Stranger() : socket_(context_, {asio::ip::make_address_v4("127.0.0.2"), 0}) {}
    void SendTo(int port, const std::string& text) {
        socket_.send_to(asio::buffer(text), {asio::ip::make_address_v4("127.0.0.1"),
                                             static_cast<unsigned short>(port)});
    }

  private:
    asio::io_context context_;
    asio::ip::udp::socket socket_;
};

TEST_F(SipAgentTest, StrangersStartNothingStopNothingAndGetNoAnswer) {
    Allow({"2000"});
    Start();
    const std::string first = FirstRegister();
    const std::string ok =
        Exchange(Request("INVITE", 101, "2000", Sdp("127.0.0.1", kCallerAudioPort)));
    Stranger stranger;
    // Requests outside the call, a BYE that guesses, and forged answers to our REGISTER.
    stranger.SendTo(agentport_, Request("INVITE", 1, "2000", Sdp("127.0.0.2", 4000), "evil"));
    stranger.SendTo(agentport_, Request("BYE", 102, "2000"));
    stranger.SendTo(agentport_, Request("OPTIONS", 103, "2000"));
    // An answer shaped like the registrar's own, but sent from the wrong address.
    stranger.SendTo(agentport_, Answer(first, "200 OK", "Contact: <sip:x@y>;expires=600\r\n"));
    // The registrar's address, but an answer to nothing we sent.
    Send(Answer(Request("REGISTER", 9, "5001"), "200 OK", ""));
    const std::string options = Exchange(Request("OPTIONS", 104, "2000"));

    EXPECT_EQ(HeaderValue(options, "CSeq"), "104 OPTIONS") << options;
    // The only relay is the one for the registrar-side call, and it is still running.
    ASSERT_EQ(relays_.Made().size(), 1u);
    EXPECT_FALSE(relays_.Made()[0]->stopped());
    EXPECT_FALSE(agent_->registered());
    // The stranger sent four datagrams, and they produce one log line.
    EXPECT_EQ(LogLinesContaining("from 127.0.0.2, which is neither").size(), 1u);
    (void)ok;
}

TEST_F(SipAgentTest, TheByeOfAFinishedCallLeavesTheNextCallAlone) {
    Allow({"2000"});
    Start();
    const std::string first =
        Exchange(Request("INVITE", 101, "2000", Sdp("127.0.0.1", kCallerAudioPort), "call-1"));
    // The BYE of the first call is kept so it can be sent again later.
    const std::string bye = InCall(Request("BYE", 102, "2000", {}, "call-1"), first);
    Exchange(bye);
    Exchange(Request("INVITE", 201, "2000", Sdp("127.0.0.1", kCallerAudioPort), "call-2"));

    // The same BYE again after the second call has begun. It names call-1, which has ended.
    const std::string again = Exchange(bye);

    // It gets 481, and the second call's relay is left untouched.
    EXPECT_EQ(again.rfind("SIP/2.0 481 Call/Transaction Does Not Exist\r\n", 0), 0u) << again;
    ASSERT_EQ(relays_.Made().size(), 2u);
    EXPECT_FALSE(relays_.Made()[1]->stopped());
}

TEST_F(SipAgentTest, ANewCallReplacesTheRunningOneWhoseCallerGetsABye) {
    Allow({"2000"});
    Start();
    const std::string first =
        Exchange(Request("INVITE", 101, "2000", Sdp("127.0.0.1", kCallerAudioPort), "call-1"));
    // Send rather than Exchange, because the registrar socket also gets the BYE. Up to three
    // datagrams are read below until one starts with BYE.
    Send(Request("INVITE", 201, "2000", Sdp("127.0.0.1", kCallerAudioPort), "call-2"));
    // The BYE goes to the first caller's Contact, which is the registrar's socket here.
    std::string bye;
    for (int i = 0; i < 3 && bye.rfind("BYE ", 0) != 0; ++i) {
        bye = registrar_.Receive().value_or("");
    }
    ASSERT_EQ(bye.rfind("BYE sip:2000@127.0.0.1:", 0), 0u) << bye;
    EXPECT_EQ(HeaderValue(bye, "Call-ID"), "call-1");
    // The BYE comes from our side of the first call: its From tag is the one our OK gave, and its
    // To tag is the caller's.
    EXPECT_EQ(ParameterValue(HeaderValue(bye, "From"), "tag"),
              ParameterValue(HeaderValue(first, "To"), "tag"));
    EXPECT_EQ(ParameterValue(HeaderValue(bye, "To"), "tag"), "callertag");
}

TEST_F(SipAgentTest, HoldKeepsThePageAndResumeMovesItsMedia) {
    Allow({"2000"});
    Start();
    const std::string ok =
        Exchange(Request("INVITE", 101, "2000", Sdp("127.0.0.1", kCallerAudioPort)));
    // Each step is a re-INVITE within the call. The direction in the answer follows the offer:
    // sendonly gets recvonly, inactive gets inactive, and an offer with no direction gets
    // sendrecv.
    const struct {
        std::string sdp;
        const char* answered;
    } steps[] = {
        {Sdp("127.0.0.1", kCallerAudioPort) + "a=sendonly\r\n", "a=recvonly"},
        {Sdp("127.0.0.1", kCallerAudioPort) + "a=inactive\r\n", "a=inactive"},
        {Sdp("127.0.0.1", kCallerAudioPort + 10), "a=sendrecv"},
    };
    int cseq = 101;
    for (const auto& step : steps) {
        const std::string answer =
            Exchange(InCall(Request("INVITE", ++cseq, "2000", step.sdp), ok));
        EXPECT_EQ(answer.rfind("SIP/2.0 200 OK\r\n", 0), 0u) << answer;
        EXPECT_NE(answer.find(step.answered), std::string::npos) << answer;
    }
    ASSERT_EQ(relays_.Made().size(), 1u);
    EXPECT_FALSE(relays_.Made()[0]->stopped());
    // The same relay is kept through hold and resume, and its last media source is the new port,
    // 10 higher.
    const auto sources = relays_.Made()[0]->sources();
    ASSERT_FALSE(sources.empty());
    EXPECT_EQ(sources.back().port, kCallerAudioPort + 10);
}

TEST_F(SipAgentTest, AnOfferWeCannotPlayGets488AndPagesNobody) {
    Allow({"2000"});
    Start();
    // Builds an offer from a connection line and a media line, either of which may be empty.
    const auto sdp = [](const std::string& c, const std::string& m) {
        return "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\n" + c + "t=0 0\r\n" + m;
    };
    // In order: port 0, an IPv6 connection, no media line, payload 8 only, and no connection line.
    const std::string offers[] = {
        sdp("c=IN IP4 127.0.0.1\r\n", "m=audio 0 RTP/AVP 0\r\n"),
        sdp("c=IN IP6 ::1\r\n", "m=audio 4000 RTP/AVP 0\r\n"),
        sdp("c=IN IP4 127.0.0.1\r\n", ""),
        sdp("c=IN IP4 127.0.0.1\r\n", "m=audio 4000 RTP/AVP 8\r\n"),
        sdp("", "m=audio 4000 RTP/AVP 0\r\n"),
    };
    int cseq = 100;
    for (const auto& offer : offers) {
        const std::string answer = Exchange(Request("INVITE", ++cseq, "2000", offer));
        // Every one of these offers gets 488, and no relay is made.
        EXPECT_EQ(answer.rfind("SIP/2.0 488 ", 0), 0u) << offer;
    }
    EXPECT_TRUE(relays_.Made().empty());
}

TEST_F(SipAgentTest, ADelayedOfferGetsOursAndPagesOnceTheAckAnswers) {
    Allow({"2000"});
    Start();
    // An INVITE without a body, so the agent makes the offer in its 200.
    const std::string ok = Exchange(Request("INVITE", 101, "2000"));
    ASSERT_EQ(ok.rfind("SIP/2.0 200 OK\r\n", 0), 0u) << ok;
    // Our offer lists payloads 0 and 101.
    EXPECT_NE(ok.find("\r\nm=audio 42010 RTP/AVP 0 101\r\n"), std::string::npos) << ok;
    // No relay is made until the caller's answer arrives.
    EXPECT_TRUE(relays_.Made().empty());

    // The ACK brings the answer.
    Exchange(InCall(Request("ACK", 101, "2000", Sdp("127.0.0.1", kCallerAudioPort)), ok) + "");
    // An OPTIONS round trip gives the agent time to handle the ACK before the relays are counted.
    Exchange(Request("OPTIONS", 102, "2000"));
    ASSERT_EQ(relays_.Made().size(), 1u);
    // The relay uses the port from the ACK's SDP.
    EXPECT_EQ(relays_.Made()[0]->media().port, kCallerAudioPort);
}

TEST_F(SipAgentTest, ADelayedOfferWhoseAckBringsNoAnswerIsEndedWithBye) {
    Allow({"2000"});
    Start();
    const std::string ok = Exchange(Request("INVITE", 101, "2000"));
    // An ACK without SDP leaves the call without media.
    Send(InCall(Request("ACK", 101, "2000"), ok));
    std::string bye;
    for (int i = 0; i < 3 && bye.rfind("BYE ", 0) != 0; ++i) {
        bye = registrar_.Receive().value_or("");
    }
    // The agent ends such a call with a BYE to the caller's Contact and makes no relay.
    EXPECT_EQ(bye.rfind("BYE ", 0), 0u) << bye;
    EXPECT_TRUE(relays_.Made().empty());
}

TEST_F(SipAgentTest, KeysSentByInfoReachTheRelay) {
    Allow({"2000"});
    Start();
    const std::string ok =
        Exchange(Request("INVITE", 101, "2000", Sdp("127.0.0.1", kCallerAudioPort)));
    int cseq = 101;
    for (const char* signal : {"1", "2", "#"}) {
        std::string info = InCall(Request("INFO", ++cseq, "2000"), ok);
        // For signal 1 this is 24 bytes: "Signal=1" and "Duration=160", each followed by CR LF.
        const std::string body = std::string("Signal=") + signal + "\r\nDuration=160\r\n";
        // The 17 characters replaced are "Content-Length: 0". The new text declares the dtmf-relay
        // type and the body's real length.
        info.replace(info.find("Content-Length: 0"), 17,
                     "Content-Type: application/dtmf-relay\r\nContent-Length: " +
                         std::to_string(body.size()));
        const std::string answer = Exchange(info + body);
        EXPECT_EQ(answer.rfind("SIP/2.0 200 OK\r\n", 0), 0u) << answer;
    }
    ASSERT_EQ(relays_.Made().size(), 1u);
    // Every key reaches the relay, in the order sent.
    EXPECT_EQ(relays_.Made()[0]->keys(), "12#");
}

TEST_F(SipAgentTest, ACallerSilentForTheMediaTimeoutIsHungUp) {
    // A call ends after 30 s without media.
    settings_->Update([](Settings& s) { s.sipMediaTimeout = 30; });
    Allow({"2000"});
    Start();
    const std::string ok =
        Exchange(Request("INVITE", 101, "2000", Sdp("127.0.0.1", kCallerAudioPort)));
    ASSERT_EQ(relays_.Made().size(), 1u);
    // The last media is set to the fake clock's current time, so silence is counted from here.
    relays_.Made()[0]->SetLastMedia(now_);
    // 20 s is still below the timeout.
    Advance(std::chrono::seconds(20));
    EXPECT_FALSE(relays_.Made()[0]->stopped());

    // 31 s in all is past it, so the relay stops and the caller gets a BYE for call-1.
    Advance(std::chrono::seconds(11));
    EXPECT_TRUE(test::Eventually([&] { return relays_.Made()[0]->stopped(); }));
    std::string bye;
    for (int i = 0; i < 3 && bye.rfind("BYE ", 0) != 0; ++i) {
        bye = registrar_.Receive().value_or("");
    }
    EXPECT_EQ(bye.rfind("BYE ", 0), 0u) << bye;
    EXPECT_EQ(HeaderValue(bye, "Call-ID"), "call-1");
    (void)ok;
}

TEST_F(SipAgentTest, RefusedCredentialsAreNotSentAgainAndAnExpiredBindingIsNotRegistered) {
    Start();
    const std::string first = FirstRegister();
    const std::string challenge = "WWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n";
    Send(Answer(first, "401 Unauthorized", challenge));
    const std::string second = registrar_.Receive().value_or("(no REGISTER)");
    ASSERT_NE(HeaderValue(second, "Authorization"), "") << second;
    // A second 401, this time to a REGISTER that already carried credentials, means those
    // credentials were refused.
    Send(Answer(second, "401 Unauthorized", challenge));
    ASSERT_TRUE(test::Eventually(
        [this] { return !LogLinesContaining("refused the extension's credentials").empty(); }));
    // Even after 20 s and another 401, no new REGISTER arrives within 300 ms, the agent is not
    // registered and the refusal is logged only once.
    Advance(std::chrono::seconds(20));
    Send(Answer(second, "401 Unauthorized", challenge));
    EXPECT_EQ(registrar_.ReceiveWithin(std::chrono::milliseconds(300)), std::nullopt);
    EXPECT_FALSE(agent_->registered());
    EXPECT_EQ(LogLinesContaining("refused the extension's credentials").size(), 1u);

    // After the back-off the agent tries again; this time the registrar grants 60 s.
    Advance(std::chrono::seconds(15));
    // 35 s after the refusal, the retry is a new REGISTER.
    const std::string third = registrar_.Receive().value_or("(no REGISTER)");
    // A binding of 60 s.
    Send(Answer(third, "200 OK", "Contact: <sip:5001@127.0.0.1>;expires=60\r\n"));
    EXPECT_TRUE(test::Eventually([this] { return agent_->registered(); }));
    // Its refreshes go unanswered until the binding runs out.
    Advance(std::chrono::seconds(61));
    // No refresh is answered, so after 61 s the agent no longer counts as registered.
    EXPECT_TRUE(test::Eventually([this] { return !agent_->registered(); }));
}

TEST_F(SipAgentTest, AnswersFollowTheViaAndThe200KeepsTheRecordRoute) {
    Allow({"2000"});
    Start();
    test::UdpPeer proxy;
    std::string invite = Request("INVITE", 101, "2000", Sdp("127.0.0.1", kCallerAudioPort));
    // The request comes from the proxy, whose Via asks for the answer at its source port.
    invite.replace(invite.find("Via: SIP/2.0/UDP 127.0.0.1:"), 27,
                   "Via: SIP/2.0/UDP 127.0.0.1:9;rport;x=");
    // A Record-Route naming the proxy with lr, inserted before Max-Forwards.
    invite.insert(invite.find("Max-Forwards"),
                  "Record-Route: <sip:127.0.0.1:" + std::to_string(proxy.port()) + ";lr>\r\n");
    proxy.SendTo(agentport_, invite);
    const std::string ok = proxy.Receive().value_or("(no answer)");
    ASSERT_EQ(ok.rfind("SIP/2.0 200 OK\r\n", 0), 0u) << ok;
    // The 200 copies the Record-Route.
    EXPECT_EQ(HeaderValue(ok, "Record-Route"),
              "<sip:127.0.0.1:" + std::to_string(proxy.port()) + ";lr>");

    // Our BYE follows the route set through the proxy.
    settings_->Update([](Settings& s) { s.sipMediaTimeout = 1; });
    // A 1 s media timeout and 5 s of fake time end the call.
    Advance(std::chrono::seconds(5));
    const std::string bye = proxy.Receive().value_or("(no BYE)");
    EXPECT_EQ(bye.rfind("BYE sip:2000@127.0.0.1:", 0), 0u) << bye;
    // The BYE goes to the proxy and carries the recorded route.
    EXPECT_EQ(HeaderValue(bye, "Route"), "<sip:127.0.0.1:" + std::to_string(proxy.port()) + ";lr>");
}

TEST_F(SipAgentTest, PortInUseEndsTheAgentAtOnce) {
    // holder keeps the port bound, so the agent cannot open it.
    test::UdpPeer holder;
    SipAgentConfig config = Config();
    config.clientport = holder.port();
    Start(config);

    // By the time Start returns, the agent has already finished and has logged the port it could
    // not open.
    EXPECT_TRUE(agent_->finished());
    EXPECT_FALSE(
        LogLinesContaining("SIPUDPThread: Unable to open port: " + std::to_string(holder.port()))
            .empty());
}

}  // namespace
}  // namespace zentrana
