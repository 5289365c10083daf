/*
 * Runs the RTP sender end to end against a local capture. Each test writes a ramp as a WAV file,
 * creates a sender aimed at the capture's port, lets it play, and collects every packet once the
 * sender is gone. Summary folds the packets into runs such as "5 x silence 160". The other helpers
 * check that the RTP packets form one numbered stream under one SSRC and that the audio bytes
 * equal the µ-law codes of the ramp. The fixture's Release fixes the order an owner must follow:
 * stop, wait for finished, terminate, then drop the last reference.
 */
#include "service/audio/rtpsend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/audio/globalaudioconversion.h"
#include "tests/audio/logfixture.h"
#include "tests/audio/rtpcapture.h"
#include "tests/audio/wavbuilder.h"

namespace zentrana {
namespace {

using namespace std::chrono_literals;
using test::CapturedPacket;
using test::RtpCapture;
using Bytes = std::vector<std::uint8_t>;

// Checks the condition before the deadline on each round, so a condition that is already true
// returns true at once. Otherwise it polls every 5 ms and gives false once the deadline has
// passed.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Reads size bytes from offset at as a big-endian number: bytes 0x00 0x07 give 7. At most 4 bytes
// fit the result.
std::uint32_t Field(const Bytes& bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

// The capture numbers its sockets so that RTP arrives on the even one of each port pair and RTCP
// on the odd one after it.
bool IsRtp(const CapturedPacket& packet) {
    return packet.socket % 2 == 0;
}

// Drops the 12-byte RTP header, so it is meant only for RTP packets.
Bytes Payload(const CapturedPacket& packet) {
    return Bytes(packet.bytes.begin() + 12, packet.bytes.end());
}

// One word per packet, runs of equal words counted: "SDES", "5 x silence 160", ...
std::vector<std::string> Summary(const std::vector<CapturedPacket>& packets) {
    // RTCP packets are named by their type byte: 202, 200 or 203. An RTP payload is classed by
    // whether every byte is 0xFF, every byte is 0x78, or neither. An empty payload matches the
    // first test and reads "silence 0".
    std::vector<std::string> words;
    for (const CapturedPacket& packet : packets) {
        std::string word;
        if (!IsRtp(packet)) {
            word = packet.bytes[1] == 202   ? "SDES"
                   : packet.bytes[1] == 200 ? "SR"
                   : packet.bytes[1] == 203 ? "BYE"
                                            : "RTCP?";
        } else {
            const Bytes payload = Payload(packet);
            const std::string kind = payload == Bytes(payload.size(), 0xFF)   ? "silence "
                                     : payload == Bytes(payload.size(), 0x78) ? "post-play "
                                                                              : "audio ";
            word = kind + std::to_string(payload.size());
        }
        words.push_back(word);
    }
    std::vector<std::string> runs;
    // Each pass takes the whole run of equal words starting at i and jumps i to its end. Words
    // SDES, silence, silence give "SDES" and "2 x silence 160".
    for (std::size_t i = 0; i < words.size();) {
        std::size_t end = i;
        while (end < words.size() && words[end] == words[i]) {
            ++end;
        }
        const std::size_t count = end - i;
        runs.push_back(count == 1 ? words[i] : std::to_string(count) + " x " + words[i]);
        i = end;
    }
    return runs;
}

std::vector<CapturedPacket> OnSocket(const std::vector<CapturedPacket>& packets, int socket) {
    std::vector<CapturedPacket> found;
    for (const CapturedPacket& packet : packets) {
        if (packet.socket == socket) {
            found.push_back(packet);
        }
    }
    return found;
}

// The RTP packets of one run form one stream, and every packet carries its SSRC.
void ExpectOneContinuousStream(const std::vector<CapturedPacket>& packets) {
    // Socket 0 carries the RTP of the first port pair, so RTCP and any second pair are left out.
    const std::vector<CapturedPacket> rtp = OnSocket(packets, 0);
    ASSERT_FALSE(rtp.empty());
    // The stream must start with a sequence below 5000 and a timestamp below 1000000.
    EXPECT_LT(Field(rtp[0].bytes, 2, 2), 5000u);
    EXPECT_LT(Field(rtp[0].bytes, 4, 4), 1000000u);
    for (std::size_t i = 0; i < rtp.size(); ++i) {
        EXPECT_EQ(rtp[i].bytes[0], 0x80);
        EXPECT_EQ(rtp[i].bytes[1], 0x00);
        if (i > 0) {
            // The sequence goes up by one modulo 65536. The timestamp goes up by the previous
            // payload's byte count, one µ-law byte per sample: after a 160-byte packet it rises by
            // 160, after the 10-byte tail by 10.
            EXPECT_EQ(Field(rtp[i].bytes, 2, 2), (Field(rtp[i - 1].bytes, 2, 2) + 1) & 0xFFFF)
                << "packet " << i;
            EXPECT_EQ(Field(rtp[i].bytes, 4, 4),
                      Field(rtp[i - 1].bytes, 4, 4) + rtp[i - 1].bytes.size() - 12)
                << "packet " << i;
        }
    }
    // Every packet of the run shares the first RTP packet's SSRC, including SDES, SR and BYE,
    // where it sits at offset 4 rather than 8.
    const std::uint32_t ssrc = Field(rtp[0].bytes, 8, 4);
    for (const CapturedPacket& packet : packets) {
        EXPECT_EQ(Field(packet.bytes, IsRtp(packet) ? 8 : 4, 4), ssrc);
    }
}

// Joins the payloads that are neither all 0xFF nor all 0x78. This relies on the ramp never filling
// a packet with one value, so no audio is dropped as silence.
Bytes AudioPayloads(const std::vector<CapturedPacket>& packets) {
    Bytes audio;
    for (const CapturedPacket& packet : OnSocket(packets, 0)) {
        const Bytes payload = Payload(packet);
        if (payload != Bytes(payload.size(), 0xFF) && payload != Bytes(payload.size(), 0x78)) {
            audio.insert(audio.end(), payload.begin(), payload.end());
        }
    }
    return audio;
}

// Short streams: 20 ms packets, 100 ms of silence after the audio and, unless a test asks for
// another pre-delay, before it.
RtpTiming ShortStream(int preDelayMs = 100) {
    // 100 ms of 20 ms packets gives 5 silence packets on each side, as the summaries expect.
    return {20, preDelayMs, 100};
}

// Runs Release in TearDown before the log fixture's own teardown, so a test that fails early still
// stops and frees its sender.
class RtpSendTest : public test::LoggedTest {
  protected:
    void TearDown() override {
        Release();
        LoggedTest::TearDown();
    }

    std::string WavFile(std::size_t samples) {
        // Keeps the samples, so AudioAsULaw can rebuild the expected bytes. The file takes the
        // default WAV fields, and one µ-law byte per sample is expected on the wire: 4000 samples
        // fill 25 packets of 160.
        audio_ = test::Ramp(samples);
        return WriteFile("page.wav", test::BuildWav({}, test::Pcm16(audio_))).string();
    }

    Bytes AudioAsULaw() const {
        Bytes ulaw;
        for (std::int16_t sample : audio_) {
            ulaw.push_back(LinearToULaw(sample));
        }
        return ulaw;
    }

    // The owner's side: wait for the end of the stream, stop, wait for the sockets to be
    // released, terminate, and let go; the sender is gone once the owner has let go.
    void PlayToTheEnd() {
        // A ten-second wait leaves room for the longest file a test plays here.
        ASSERT_TRUE(WaitUntil([&] { return sender_->wavfinished(); }, 10s));
        Release();
    }

    void Release() {
        // Returns at once when no sender is held, so TearDown after PlayToTheEnd or Release does
        // nothing more.
        if (!sender_) {
            return;
        }
        // Stop comes first, and finished must be seen before Terminate. The weak pointer then
        // proves the fixture held the last reference, so the sender's thread is gone by the time
        // this returns.
        sender_->SetStopped();
        EXPECT_TRUE(WaitUntil([&] { return sender_->finished(); }));
        sender_->Terminate();
        std::weak_ptr<TRTPSend> running = sender_;
        sender_.reset();
        EXPECT_TRUE(running.expired()) << "something else still holds the sender";
    }

    // Held by the fixture so TearDown can release a sender that a failed assertion left behind.
    std::shared_ptr<TRTPSend> sender_;
    // The ramp last written by WavFile, overwritten by each case.
    std::vector<std::int16_t> audio_;
};

TEST_F(RtpSendTest, SendsSilenceTheFileItsTailSilenceAndBye) {
    // 4000 samples are 25 packets of 160. 170 samples are 160 + 10. 0 samples send no audio. With
    // 40 ms packets each packet holds 320 bytes, 200/40 gives 5 silence packets, 4000 = 12 × 320 +
    // 160, and 120/40 gives 3 post-play packets.
    const struct {
        std::size_t samples;
        RtpTiming timing;
        std::vector<std::string> summary;
    } cases[] = {
        {4000,
         ShortStream(),
         {"SDES", "5 x silence 160", "25 x audio 160", "5 x post-play 160", "BYE"}},
        {170,
         ShortStream(),
         {"SDES", "5 x silence 160", "audio 160", "audio 10", "5 x post-play 160", "BYE"}},
        {0, ShortStream(), {"SDES", "5 x silence 160", "5 x post-play 160", "BYE"}},
        // The timing decides the packet length and both silences.
        {4000,
         {40, 200, 120},
         {"SDES", "5 x silence 320", "12 x audio 320", "audio 160", "3 x post-play 320", "BYE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.samples) + " samples in " +
                     std::to_string(c.timing.packetMs) + " ms packets");
        const std::string file = WavFile(c.samples);
        // A new capture per case, so each case's packets are counted alone, and PlayToTheEnd has
        // already dropped the previous sender.
        auto capture = RtpCapture::Unicast();
        ASSERT_TRUE(capture);
        // The arguments are the address, port, a time-to-live of 1, the input and output formats,
        // the file and the timing. A unicast address here is logged as unicast.
        sender_ = TRTPSend::CreateMulticast("127.0.0.1", capture->port(), 1, kPcm16Mono44100,
                                            kULawMono8000, file, c.timing);
        PlayToTheEnd();
        // Finish is called after the sender is dropped, so every packet it sent, BYE included, is
        // already in.
        const std::vector<CapturedPacket> packets = capture->Finish();

        EXPECT_EQ(Summary(packets), c.summary);
        ExpectOneContinuousStream(packets);
        EXPECT_EQ(AudioPayloads(packets), AudioAsULaw());
    }
}

TEST_F(RtpSendTest, AnnouncesTheStreamWithASdesAndLogsEachPhase) {
    const std::string file = WavFile(800);
    auto capture = RtpCapture::Unicast();
    ASSERT_TRUE(capture);
    sender_ = TRTPSend::CreateMulticast("127.0.0.1", capture->port(), 1, kPcm16Mono44100,
                                        kULawMono8000, file, ShortStream());
    PlayToTheEnd();
    const std::vector<CapturedPacket> packets = capture->Finish();

    ASSERT_FALSE(packets.empty());
    const Bytes& sdes = packets.front().bytes;
    // 52 bytes are the 10 header and item bytes, the 40-character CName and two zero bytes.
    ASSERT_EQ(sdes.size(), 52u);
    EXPECT_EQ(Bytes(sdes.begin(), sdes.begin() + 4), (Bytes{0x81, 202, 0, 12}));
    EXPECT_EQ(Bytes(sdes.begin() + 8, sdes.begin() + 10), (Bytes{1, 41}));
    EXPECT_THAT(std::string(sdes.begin() + 10, sdes.begin() + 50),
                ::testing::MatchesRegex("[0-9]{16}@paging[0-9]{13}\\.lan"));
    EXPECT_EQ(Bytes(sdes.begin() + 50, sdes.end()), (Bytes{0, 0}));
    // The last packet is the 12-byte BYE.
    EXPECT_EQ(packets.back().bytes.size(), 12u);

    const std::string port = std::to_string(capture->port());
    // The expected list fixes the order of the phases, with the conversion's closing line logged
    // after the sending has finished.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "RTP Send: Creating RTP Session : Port " + port,
                              "Opening RTCP Port",
                              "RTPSend: Sending to unicast address 127.0.0.1",
                              "Opening RTP Port: 0",
                              "SIP RTP Send - Loading WAV file: " + file,
                              "RTPSend: Resampling audio file",
                              "RTPSend: Converting audio to uLaw",
                              "SIP RTP Send - Sending pre-play silence",
                              "SIP RTP Send - Sending WAV file in uLaw",
                              "SIP RTP Send - Sending post-play silence",
                              "SIP RTP Send - Finished sending WAV file",
                              "RTPSend: Finished converting audio to uLaw",
                          }));
}

TEST_F(RtpSendTest, StreamsToAMulticastGroupThroughTheLoopbackInterface) {
    auto capture = RtpCapture::Multicast("239.255.77.41");
    // The capture cannot be opened when the group is not delivered on loopback, and the test is
    // then skipped rather than failed.
    if (!capture) {
        GTEST_SKIP() << "this machine does not deliver multicast on the loopback interface";
    }
    const std::string file = WavFile(4000);
    // Only the low 8 bits of the time-to-live count.
    sender_ = TRTPSend::CreateMulticast("239.255.77.41", capture->port(), 256 + 5, kPcm16Mono44100,
                                        kULawMono8000, file, ShortStream(), "127.0.0.1");
    PlayToTheEnd();
    const std::vector<CapturedPacket> packets = capture->Finish();

    EXPECT_EQ(Summary(packets),
              (std::vector<std::string>{"SDES", "5 x silence 160", "25 x audio 160",
                                        "5 x post-play 160", "BYE"}));
    ExpectOneContinuousStream(packets);
    EXPECT_EQ(AudioPayloads(packets), AudioAsULaw());
    for (const CapturedPacket& packet : packets) {
        EXPECT_EQ(packet.ttl, 5);
    }
    // An interface that is a local address logs no interface line.
    EXPECT_TRUE(LogLinesStartingWith("RTPSend: Interface").empty());
}

TEST_F(RtpSendTest, SaysSoWhenTheInterfaceIsNotAnAddressOfThisMachine) {
    // A time-to-live of 0 keeps the stream on this machine whatever route it takes.
    sender_ = TRTPSend::CreateMulticast("239.255.77.42", 40000, 0, kPcm16Mono44100, kULawMono8000,
                                        WavFile(0), ShortStream(0), "198.51.100.77");
    PlayToTheEnd();

    EXPECT_EQ(LogLinesStartingWith("RTPSend: Interface"),
              (std::vector<std::string>{"RTPSend: Interface 198.51.100.77 is not an address of "
                                        "this machine; sending by the system's route"}));
    // Falling back to the system's route must not log a send error.
    EXPECT_TRUE(LogLinesStartingWith("Error sending").empty());
}

TEST_F(RtpSendTest, FollowsEvery150thPacketOfTheFileWithASenderReport) {
    // 5 packets of silence, then 3 s of audio: the 150th packet is the 145th of the file.
    const std::string file = WavFile(24000);
    auto capture = RtpCapture::Unicast();
    ASSERT_TRUE(capture);
    sender_ = TRTPSend::CreateMulticast("127.0.0.1", capture->port(), 1, kPcm16Mono44100,
                                        kULawMono8000, file, ShortStream());
    PlayToTheEnd();
    // Unix seconds plus 2208988800 give NTP seconds, compared with the report's within 5 s.
    const auto ntpNow = std::chrono::system_clock::now().time_since_epoch() / 1s + 2208988800ll;
    const std::vector<CapturedPacket> packets = capture->Finish();

    EXPECT_EQ(Summary(packets),
              (std::vector<std::string>{"SDES", "5 x silence 160", "145 x audio 160", "SR",
                                        "5 x audio 160", "5 x post-play 160", "BYE"}));
    ExpectOneContinuousStream(packets);
    const std::vector<CapturedPacket> rtp = OnSocket(packets, 0);
    ASSERT_GE(rtp.size(), 150u);
    // Index 0 is the SDES and indexes 1 to 150 are the first 150 RTP packets, so the SR is at 151.
    const Bytes& report = packets[1 + 150].bytes;
    ASSERT_EQ(report.size(), 28u);
    EXPECT_EQ(Bytes(report.begin(), report.begin() + 4), (Bytes{0x80, 200, 0, 6}));
    EXPECT_NEAR(static_cast<double>(Field(report, 8, 4)), static_cast<double>(ntpNow), 5);
    // Filled just before the 150th packet: its counts leave that packet out, and its RTP time
    // is the first timestamp advanced by the whole milliseconds since the stream began.
    EXPECT_EQ(Field(report, 20, 4), 149u);
    // The octet count counts payload bytes only: 149 packets of 160, silence included.
    EXPECT_EQ(Field(report, 24, 4), 149u * 160u);
    // Receive times are in nanoseconds, and dividing by a million gives whole milliseconds. At 8
    // samples per ms the expected RTP time is the first timestamp plus 8 per ms, within 16, or 2
    // ms.
    const std::int64_t sinceFirstMs = (packets[1 + 150].receivedns - rtp[0].receivedns) / 1000000;
    EXPECT_NEAR(static_cast<double>(Field(report, 16, 4)),
                static_cast<double>(Field(rtp[0].bytes, 4, 4) + 8 * sinceFirstMs), 16);
}

TEST_F(RtpSendTest, AStopInTheMiddleEndsWithAByeAndReportsTheStreamOver) {
    // 16000 samples are 100 audio packets, 2 s of audio, so playback is still running after 300
    // ms.
    const std::string file = WavFile(16000);
    auto capture = RtpCapture::Unicast();
    ASSERT_TRUE(capture);
    sender_ = TRTPSend::CreateMulticast("127.0.0.1", capture->port(), 1, kPcm16Mono44100,
                                        kULawMono8000, file, ShortStream());
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(sender_->wavfinished());
    sender_->SetStopped();
    EXPECT_TRUE(WaitUntil([&] { return sender_->wavfinished(); }, 500ms));
    Release();
    const std::vector<CapturedPacket> packets = capture->Finish();

    const std::vector<std::string> summary = Summary(packets);
    // A stop skips the post-play silence: after the audio comes only the BYE.
    ASSERT_EQ(summary.size(), 4u) << ::testing::PrintToString(summary);
    EXPECT_EQ(summary[0], "SDES");
    EXPECT_EQ(summary[1], "5 x silence 160");
    EXPECT_THAT(summary[2], ::testing::MatchesRegex("[0-9]+ x audio 160"));
    EXPECT_EQ(summary[3], "BYE");
    ExpectOneContinuousStream(packets);
}

// An owner that lets go in the middle of a stream (a page torn down at once) still closes the
// stream, and by the time it has let go the thread is over: nothing is sent afterwards.
TEST_F(RtpSendTest, DroppingTheSenderMidStreamEndsItWithAByeBeforeReturning) {
    // 1323000 samples run far beyond the 10 s allowed, so a return within that limit shows the
    // drop cut the stream short.
    const std::string file = WavFile(44100 * 30);
    auto capture = RtpCapture::Unicast();
    ASSERT_TRUE(capture);
    sender_ = TRTPSend::CreateMulticast("127.0.0.1", capture->port(), 1, kPcm16Mono44100,
                                        kULawMono8000, file, ShortStream());
    std::this_thread::sleep_for(300ms);
    ASSERT_FALSE(sender_->wavfinished());
    const auto before = std::chrono::steady_clock::now();
    // Only the reset, with no SetStopped or Terminate first: dropping the last reference must
    // itself stop the thread and send the BYE.
    sender_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s) << "the stream was played out";
    // The wait gives any packet sent after the reset time to arrive, so a late packet would show
    // up after the BYE.
    std::this_thread::sleep_for(100ms);
    const std::vector<CapturedPacket> packets = capture->Finish();

    const std::vector<std::string> summary = Summary(packets);
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary.back(), "BYE") << ::testing::PrintToString(summary);
    ExpectOneContinuousStream(packets);
}

TEST_F(RtpSendTest, SendsEveryPacketToEachPortPairOfAResolvedHostName) {
    // Two port pairs: sockets 0 and 1 receive the first pair's RTP and RTCP, and sockets 2 and 3
    // the second's.
    auto capture = RtpCapture::Unicast(2);
    ASSERT_TRUE(capture);
    const std::string file = WavFile(400);
    // The true argument gives the no-delay run and 2 is the number of port pairs. 400 samples give
    // 2 packets of 160 plus one of 80.
    sender_ = TRTPSend::CreateIt("localhost", capture->port(), 128, 0, kPcm16Mono44100,
                                 kULawMono8000, file, true, 2, ShortStream(2000));
    PlayToTheEnd();
    const std::vector<CapturedPacket> packets = capture->Finish();

    // No delay: 10 packets of silence whatever the predelay.
    const std::vector<std::string> expected = {"SDES",     "10 x silence 160",  "2 x audio 160",
                                               "audio 80", "5 x post-play 160", "BYE"};
    std::vector<CapturedPacket> first;
    std::vector<CapturedPacket> second;
    for (const CapturedPacket& packet : packets) {
        CapturedPacket renumbered = packet;
        // Each copy is renumbered to 0 or 1, so either list reads as the capture of a single pair.
        renumbered.socket = packet.socket % 2;
        (packet.socket < 2 ? first : second).push_back(renumbered);
    }
    EXPECT_EQ(Summary(first), expected);
    EXPECT_EQ(Summary(second), expected);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Each pair receives the same bytes, with sequence, timestamps and SSRC included.
        EXPECT_EQ(first[i].bytes, second[i].bytes) << "packet " << i;
    }
    EXPECT_EQ(LogLinesStartingWith("RTPSend: Sending to unicast"),
              (std::vector<std::string>{"RTPSend: Sending to unicast address 127.0.0.1"}));
}

TEST_F(RtpSendTest, AMissingFileIsOverAtOnceAndSendsOnlySdesAndBye) {
    auto capture = RtpCapture::Unicast();
    ASSERT_TRUE(capture);
    const std::string missing = (home.path() / "missing.wav").string();
    sender_ = TRTPSend::CreateMulticast("127.0.0.1", capture->port(), 1, kPcm16Mono44100,
                                        kULawMono8000, missing, ShortStream());
    // No pre-play silence is sent, so the load failure ends the run before any RTP and wavfinished
    // comes within 1 s.
    ASSERT_TRUE(WaitUntil([&] { return sender_->wavfinished(); }, 1s));
    Release();
    const std::vector<CapturedPacket> packets = capture->Finish();

    EXPECT_EQ(Summary(packets), (std::vector<std::string>{"SDES", "BYE"}));
    // The warning carries the path and the system's error text.
    EXPECT_EQ(LogLinesStartingWith("Warning:"),
              (std::vector<std::string>{"Warning: Unable to open audio file: " + missing +
                                        " No such file or directory"}));
}

TEST_F(RtpSendTest, APortPairBeyondTheLastPortEndsTheStreamAtOnce) {
    // With one pair at 65535 the RTCP port would be 65536, past the last port. Nothing is
    // captured, so only the finish and the log are checked.
    sender_ = TRTPSend::CreateIt("127.0.0.1", 65535, 128, 0, kPcm16Mono44100, kULawMono8000,
                                 WavFile(100), true, 1, ShortStream(0));
    ASSERT_TRUE(WaitUntil([&] { return sender_->wavfinished(); }, 1s));
    Release();

    EXPECT_EQ(LogLinesStartingWith("RTPSend: Invalid port"),
              (std::vector<std::string>{"RTPSend: Invalid port 65535 for 1 port pairs"}));
}

}  // namespace
}  // namespace zentrana
