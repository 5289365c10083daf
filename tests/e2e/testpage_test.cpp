/*
 * Drives test pages through the running service's console and checks what reaches the fake phones
 * and the multicast group. Each test adds groups and phones with the fixture helpers, writes a
 * tone file into the home folder and sends TESTCISCOZONE or TESTCISCOZONESTOP. It then compares
 * the requests that phones recorded for each address with Start and Stop values built for that
 * phone. Where the loopback interface carries multicast, a Receiver captures the RTP stream and
 * its RTCP SDES and BYE packets, whose headers and payloads are checked byte for byte against the
 * file converted to µ-law. Some tests also run ffmpeg, as an RTP client or to write a WAV file,
 * and skip themselves where ffmpeg or multicast is missing.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ctl/consoleclient.h"
#include "service/audio/globalaudioconversion.h"
#include "service/protocol/envelope.h"
#include "tests/e2e/pagingfixture.h"
#include "tests/support/fakephone.h"
#include "tests/support/membersrequest.h"

namespace zentrana::test {
namespace {

using Clock = std::chrono::steady_clock;

// The stream has this many packets before the file's audio and this many after it, which is what
// the packet counts below add up.
constexpr int kSilencePackets = 50;  // 1000 ms before and after the file
// Each payload byte of the leading packets must equal this value.
constexpr std::uint8_t kPrePlayFill = 0xFF;
// Each payload byte of the trailing packets must equal this value.
constexpr std::uint8_t kPostPlayFill = 0x78;
// Upper bound for every wait on phone requests, on the BYE and on ffmpeg's exit.
constexpr Milliseconds kPageLimit(8000);

// G.711 µ-law to linear, as every decoder expands it.
std::int16_t ULawToLinear(std::uint8_t code) {
    // The code is inverted first. For example, code 0x00 becomes 0xFF, so the magnitude is ((15 <<
    // 3) + 0x84) << 7 = 32256, and the set sign bit gives 0x84 - 32256 = -32124.
    code = ~code;
    int magnitude = (((code & 0x0F) << 3) + 0x84) << ((code & 0x70) >> 4);
    return static_cast<std::int16_t>((code & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

// Reads two bytes at `at` in network order: bytes 0x01 0x02 give 258. The caller must keep `at +
// 1` inside the string.
std::uint16_t Be16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[at]) << 8) |
                                      static_cast<std::uint8_t>(bytes[at + 1]));
}
// Two big-endian halves joined, for the 32-bit RTP timestamp and SSRC fields.
std::uint32_t Be32(const std::string& bytes, std::size_t at) {
    return (std::uint32_t{Be16(bytes, at)} << 16) | Be16(bytes, at + 2);
}

// The second byte of an RTCP packet is its packet type. Eight bytes is the size of the fixed
// header plus the sender's SSRC, so shorter datagrams never count.
bool IsRtcp(const Datagram& datagram, std::uint8_t type) {
    return datagram.bytes.size() >= 8 && static_cast<std::uint8_t>(datagram.bytes[1]) == type;
}
// RTCP packet types for source description (SDES) and for BYE.
constexpr std::uint8_t kSdes = 202;
constexpr std::uint8_t kBye = 203;

class TestPageThroughTheService : public PagingFixture {
  protected:
    // Every test starts with a running service on a fresh home folder.
    void SetUp() override { StartService(); }

    // The tone is written into the home folder, so each test gets its own file and the service can
    // read it.
    std::filesystem::path WriteTone(const std::string& name, double seconds) {
        const auto file = Home() / name;
        WriteWholeFile(file, ToneWav(seconds));
        return file;
    }

    // The console takes the group name and the file path as arguments, and the raw reply text is
    // returned for comparison with Reply(...).
    std::string TestPage(const std::string& group, const std::filesystem::path& file) {
        return Ask(BuildRequest("DEVICEMANAGER", "TESTCISCOZONE", {group, file.string()}));
    }
    // Stop needs only the group name.
    std::string StopTestPage(const std::string& group) {
        return Ask(BuildRequest("DEVICEMANAGER", "TESTCISCOZONESTOP", {group}));
    }
};

// Both refusals carry status -3001. Stopping a group with no running page still answers OK.
TEST_F(TestPageThroughTheService, RefusesAMissingGroupAndAGroupWithoutPhones) {
    const auto file = WriteTone("tone.wav", 0.1);
    EXPECT_EQ(TestPage("Nowhere", file),
              Reply("DEVICEMANAGER", "TESTCISCOZONE",
                    StatusError(-3001, "WARNING: Cisco group not found")));
    AddGroup("Empty", "239.255.77.1", 24000, 50);
    EXPECT_EQ(
        TestPage("Empty", file),
        Reply("DEVICEMANAGER", "TESTCISCOZONE",
              StatusError(-3001, "WARNING: No Cisco phones are assigned to the selected zone")));
    // Nothing to stop.
    EXPECT_EQ(StopTestPage("Empty"), Reply("DEVICEMANAGER", "TESTCISCOZONESTOP", kStatusOkBody));
}

// A page of silence to phones that were started for nothing would be reported as a success.
TEST_F(TestPageThroughTheService, ASoundFileThatCannotBePagedIsAnErrorAndStartsNoPhone) {
    // Volume -1 means the phone has no volume of its own, so the group's volume is used.
    const Phone hall{"Hall", "127.0.1.33", "", "", -1};
    phones.Listen(hall.ip);
    AddGroup("Site", "239.255.77.7", 24024, 50);
    AddPhones("Site", {hall});
    const auto notWav = Home() / "notes.wav";
    WriteWholeFile(notWav, "these are not samples");
    const struct {
        std::filesystem::path file;
        std::string message;
    } cases[] = {
        {Home() / "missing.wav", "WARNING: Sound file " + (Home() / "missing.wav").string() +
                                     " cannot be opened: No such file or directory"},
        {notWav, "WARNING: Sound file " + notWav.string() + " is not a WAV file"},
        {Home(), "WARNING: Sound file " + Home().string() + " is a folder"},
    };
    // Each bad file must give its own message, covering a missing path, content that is not WAV
    // and a directory.
    for (const auto& c : cases) {
        EXPECT_EQ(TestPage("Site", c.file),
                  Reply("DEVICEMANAGER", "TESTCISCOZONE", StatusError(-3001, c.message)));
    }
    // The absence of requests can only be shown after waiting, because a start that was wrongly
    // sent could still be on its way.
    std::this_thread::sleep_for(kAbsenceWait);
    EXPECT_TRUE(phones.RequestsTo(hall.ip).empty());
}

TEST_F(TestPageThroughTheService, PlayOnAGroupThatIsPagingIsAnError) {
    const Phone hall{"Hall", "127.0.1.34", "", "", -1};
    phones.Listen(hall.ip);
    AddGroup("Site", "239.255.77.8", 24026, 50);
    AddPhones("Site", {hall});
    // A 30-second tone keeps the first page running while the second request arrives.
    const auto file = WriteTone("long.wav", 30);
    ASSERT_EQ(TestPage("Site", file), Reply("DEVICEMANAGER", "TESTCISCOZONE", kStatusOkBody));

    // The refused second request must start nothing. The final check, exactly one Start and one
    // Stop, proves this.
    EXPECT_EQ(TestPage("Site", file),
              Reply("DEVICEMANAGER", "TESTCISCOZONE",
                    StatusError(-3001, "WARNING: Cisco group Site is already paging")));
    // The start must have reached the phone before the stop, or the stop could overtake it.
    ASSERT_TRUE(phones.WaitForRequests(1, kPageLimit));
    EXPECT_EQ(StopTestPage("Site"), Reply("DEVICEMANAGER", "TESTCISCOZONESTOP", kStatusOkBody));
    ASSERT_TRUE(phones.WaitForRequests(2, kPageLimit));
    EXPECT_EQ(phones.RequestsTo(hall.ip),
              (std::vector{Start(hall, 50, "239.255.77.8", 24026), Stop(hall)}));
}

// Phones with their own volumes (30, 40) override the group's 60, and the desk with -1 gets 60.
// The phone at the address nobody listens on gets no recorded requests, so four requests are two
// starts and two stops.
TEST_F(TestPageThroughTheService, StartsThePhonesStreamsTheFileAndStopsThePhonesThatAnswered) {
    const std::string group = "239.255.77.2";
    constexpr unsigned short port = 24002;
    const auto receiver = Receiver(group, port);
    if (!receiver) {
        GTEST_SKIP() << "no multicast on the loopback interface";
    }
    const Phone desk{"Desk", "127.0.1.10", "", "", -1};
    const Phone door{"Door", "127.0.1.11", "alice", "s3cret", 30};
    const Phone gone{"Gone", "127.0.1.12", "", "", 40};  // nothing listens there
    phones.Listen(desk.ip);
    phones.Listen(door.ip);
    AddGroup("Lobby", group, port, 60);
    AddPhones("Lobby", {desk, door, gone});
    const auto file = WriteTone("tone.wav", 1.5);

    ASSERT_EQ(TestPage("Lobby", file), Reply("DEVICEMANAGER", "TESTCISCOZONE", kStatusOkBody));
    // BYE ends the stream, so every RTP packet has arrived once it is seen.
    ASSERT_TRUE(receiver->WaitFor([](const Datagram& d) { return IsRtcp(d, kBye); }, kPageLimit));
    ASSERT_TRUE(phones.WaitForRequests(4, kPageLimit));
    EXPECT_EQ(phones.RequestsTo(desk.ip), (std::vector{Start(desk, 60, group, port), Stop(desk)}));
    EXPECT_EQ(phones.RequestsTo(door.ip), (std::vector{Start(door, 30, group, port), Stop(door)}));
    EXPECT_TRUE(phones.RequestsTo(gone.ip).empty());

    // SDES first and BYE last on the RTCP port; the RTP stream between them is one run.
    const auto datagrams = receiver->Datagrams();
    // Sizes of the RTCP packets are pinned as well: 52 bytes for the SDES and 12 bytes for the
    // BYE. Both go to the port above the RTP port.
    ASSERT_GE(datagrams.size(), 2u);
    EXPECT_TRUE(IsRtcp(datagrams.front(), kSdes) && datagrams.front().port == port + 1);
    EXPECT_EQ(datagrams.front().bytes.size(), 52u);
    EXPECT_TRUE(IsRtcp(datagrams.back(), kBye) && datagrams.back().port == port + 1);
    EXPECT_EQ(datagrams.back().bytes.size(), 12u);
    std::vector<std::string> rtp;
    for (const auto& datagram : datagrams) {
        if (datagram.port == port) {
            rtp.push_back(datagram.bytes);
        }
    }
    // The reference audio is the service's own WAV-to-µ-law conversion. 1.5 s of tone gives 12000
    // bytes, which means one byte per sample at 8000 samples a second.
    const auto expected = LoadWavAsULaw(file.string());
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->size(), 12000u);
    const std::size_t filePackets = expected->size() / kPacketBytes;
    // For example, 12000 bytes split into packets of kPacketBytes, with 50 silent packets on each
    // side.
    ASSERT_EQ(rtp.size(), kSilencePackets + filePackets + kSilencePackets);
    std::string audio;
    for (std::size_t i = 0; i < rtp.size(); ++i) {
        ASSERT_EQ(rtp[i].size(), 12u + kPacketBytes) << "packet " << i;
        // 0x80 means RTP version 2 with no padding, extension or CSRCs. 0x00 means no marker and
        // payload type 0 (PCMU).
        EXPECT_EQ(static_cast<std::uint8_t>(rtp[i][0]), 0x80);
        EXPECT_EQ(static_cast<std::uint8_t>(rtp[i][1]), 0x00);
        // The sequence number rises by one per packet, with the cast allowing the 16-bit wrap. The
        // timestamp rises by one packet's sample count.
        EXPECT_EQ(Be16(rtp[i], 2), static_cast<std::uint16_t>(Be16(rtp[0], 2) + i));
        EXPECT_EQ(Be32(rtp[i], 4), Be32(rtp[0], 4) + i * kPacketBytes);
        // The RTP SSRC must match the sender SSRC in bytes 4 to 7 of the first SDES packet.
        EXPECT_EQ(Be32(rtp[i], 8), Be32(datagrams.front().bytes, 4)) << "one SSRC";
        const std::string payload = rtp[i].substr(12);
        if (i < kSilencePackets) {
            EXPECT_EQ(payload, std::string(kPacketBytes, static_cast<char>(kPrePlayFill)));
        } else if (i >= kSilencePackets + filePackets) {
            EXPECT_EQ(payload, std::string(kPacketBytes, static_cast<char>(kPostPlayFill)));
        } else {
            audio += payload;
        }
    }
    // The file part of the stream must match the converted file exactly, with nothing dropped or
    // reordered.
    EXPECT_EQ(audio, std::string(expected->begin(), expected->end()));
}

TEST_F(TestPageThroughTheService, StopCutsTheLatestPageShortAndOnlyThatOne) {
    const Phone first{"First", "127.0.1.20", "", "", -1};
    const Phone second{"Second", "127.0.1.21", "", "", -1};
    phones.Listen(first.ip);
    phones.Listen(second.ip);
    AddGroup("Early", "239.255.77.3", 24004, 50);
    AddGroup("Late", "239.255.77.4", 24006, 50);
    AddPhones("Early", {first});
    AddPhones("Late", {second});
    // The receiver may be empty without multicast. Only the packet-count check at the end depends
    // on it.
    const auto receiver = Receiver("239.255.77.4", 24006);
    const auto file = WriteTone("tone.wav", 1.5);

    ASSERT_EQ(TestPage("Early", file), Reply("DEVICEMANAGER", "TESTCISCOZONE", kStatusOkBody));
    ASSERT_EQ(TestPage("Late", file), Reply("DEVICEMANAGER", "TESTCISCOZONE", kStatusOkBody));
    // Both pages have started their phones before the later one is stopped.
    ASSERT_TRUE(phones.WaitForRequests(2, kPageLimit));
    const auto stoppedAt = Clock::now();
    EXPECT_EQ(StopTestPage("Late"), Reply("DEVICEMANAGER", "TESTCISCOZONESTOP", kStatusOkBody));

    ASSERT_TRUE(phones.WaitForRequests(3, kPageLimit));
    // The stop must reach the phone within a second, not after the rest of the stream has played.
    EXPECT_LT(Clock::now() - stoppedAt, Milliseconds(1000)) << "the stop went out at once";
    EXPECT_EQ(phones.RequestsTo(second.ip).size(), 2u);
    // Stopping Late must leave the Early group's phone untouched, with only its start recorded.
    EXPECT_EQ(phones.RequestsTo(first.ip).size(), 1u) << "the earlier page plays on";
    // The earlier page ends on its own with its own stop command.
    ASSERT_TRUE(phones.WaitForRequests(4, kPageLimit));
    EXPECT_EQ(phones.RequestsTo(first.ip).size(), 2u);
    if (receiver) {
        std::size_t packets = 0;
        for (const auto& datagram : receiver->Datagrams()) {
            packets += datagram.port == 24006 ? 1 : 0;
        }
        // The limit is the full stream's count with 75 file packets, so any smaller count shows
        // the stream ended early.
        EXPECT_LT(packets, kSilencePackets + 75u + kSilencePackets) << "the stream was cut short";
    }
}

// Stopping the service in the middle of a page still tells every phone that was started to stop,
// before the service has exited: otherwise the phones would wait for a stream that never comes.
TEST_F(TestPageThroughTheService, ServiceStopDuringAPageStopsEveryStartedPhoneBeforeItExits) {
    // Hall uses the group's 50 through volume -1, and Yard sets its own 20 and has credentials.
    const std::vector<Phone> members{{"Hall", "127.0.1.30", "", "", -1},
                                     {"Yard", "127.0.1.31", "alice", "s3cret", 20}};
    for (const auto& phone : members) {
        phones.Listen(phone.ip);
    }
    AddGroup("Site", "239.255.77.5", 24008, 50);
    AddPhones("Site", members);
    const auto file = WriteTone("long.wav", 30);

    ASSERT_EQ(TestPage("Site", file), Reply("DEVICEMANAGER", "TESTCISCOZONE", kStatusOkBody));
    ASSERT_TRUE(phones.WaitForRequests(2, kPageLimit));
    // Lets the stream run a little so the stop lands in the middle of the page.
    std::this_thread::sleep_for(Milliseconds(300));
    // Exit status 0 within 8 s, checked before the requests, means the stops were sent before the
    // process ended.
    ASSERT_EQ(StopService(Milliseconds(8000)), 0);

    for (const auto& phone : members) {
        EXPECT_EQ(phones.RequestsTo(phone.ip),
                  (std::vector{
                      Start(phone, phone.volume == -1 ? 50 : phone.volume, "239.255.77.5", 24008),
                      Stop(phone)}))
            << phone.name;
    }
}

// Every ordinary stop signal, a closed terminal (SIGHUP) and a quit key (SIGQUIT) included, runs
// the same orderly stop as SIGTERM.
class StopSignalDuringAPage : public TestPageThroughTheService,
                              public testing::WithParamInterface<int> {};

// The signal to send comes from the parameter, and each value must give the same orderly stop.
TEST_P(StopSignalDuringAPage, StopsTheStartedPhoneAndExitsInOrder) {
    const Phone hall{"Hall", "127.0.1.32", "", "", -1};
    phones.Listen(hall.ip);
    AddGroup("Site", "239.255.77.6", 24022, 50);
    AddPhones("Site", {hall});
    const auto file = WriteTone("long.wav", 30);

    ASSERT_EQ(TestPage("Site", file), Reply("DEVICEMANAGER", "TESTCISCOZONE", kStatusOkBody));
    ASSERT_TRUE(phones.WaitForRequests(1, kPageLimit));
    ASSERT_EQ(StopService(Milliseconds(8000), GetParam()), 0);

    EXPECT_EQ(phones.RequestsTo(hall.ip),
              (std::vector{Start(hall, 50, "239.255.77.6", 24022), Stop(hall)}));

    // The page was stored as ended, so the next start does not stop the phone a second time.
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_TRUE(WaitForLog("Starting application server"));
    pugi::xml_document pages;
    pages.load_string(Ask(BuildRequest("DEVICEMANAGER", "LISTPAGES", {})).c_str());
    // The first PAGE element in the LISTPAGES reply must carry STATE "ended".
    EXPECT_STREQ(pages.select_node("//PAGE").node().attribute("STATE").value(), "ended");
    std::this_thread::sleep_for(kAbsenceWait);
    // Still two requests after waiting: the restart sent no further stop.
    EXPECT_EQ(phones.RequestsTo(hall.ip).size(), 2u);
}

// Test names come from the signal abbreviations, such as TERM or HUP.
INSTANTIATE_TEST_SUITE_P(OrdinaryStops, StopSignalDuringAPage,
                         testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// A real RTP client receives the page from an SDP description and decodes the file from it.
TEST_F(TestPageThroughTheService, FfmpegDecodesTheStreamIntoTheFile) {
    const auto ffmpeg = FindProgram("ffmpeg");
    if (!ffmpeg) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const std::string group = "239.255.77.5";
    constexpr unsigned short port = 24008;
    // The probe receiver is a temporary, so the port is free for ffmpeg afterwards.
    if (!Receiver(group, port)) {
        GTEST_SKIP() << "no multicast on the loopback interface";
    }
    const Phone desk{"Desk", "127.0.1.30", "", "", -1};
    phones.Listen(desk.ip);
    AddGroup("Hall", group, port, 50);
    AddPhones("Hall", {desk});
    const auto file = WriteTone("tone.wav", 1.0);
    const auto sdp = Home() / "page.sdp";
    // The SDP describes a PCMU stream at 8000 Hz on the group and port, so ffmpeg joins the
    // multicast group and decodes payload type 0.
    WriteWholeFile(sdp, "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=Page\r\nc=IN IP4 " + group +
                            "/1\r\nt=0 0\r\nm=audio " + std::to_string(port) +
                            " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n");
    const auto decoded = Home() / "decoded.raw";
    ChildProcess client({ffmpeg->string(), "-nostdin", "-hide_banner", "-loglevel", "error",
                         "-protocol_whitelist", "file,udp,rtp", "-i", sdp.string(), "-f", "s16le",
                         "-acodec", "pcm_s16le", "-y", decoded.string()},
                        Home());
    const auto deadline = Clock::now() + Milliseconds(5000);
    // The page is sent only once ffmpeg listens on the port, or the first packets would be missed.
    while (!UdpPortBound(port) && Clock::now() < deadline) {
        std::this_thread::sleep_for(Milliseconds(10));
    }
    ASSERT_TRUE(UdpPortBound(port)) << client.StandardError();

    ASSERT_EQ(TestPage("Hall", file), Reply("DEVICEMANAGER", "TESTCISCOZONE", kStatusOkBody));
    // The BYE ends ffmpeg's input.
    if (!client.WaitExit(kPageLimit)) {
        client.Signal(SIGINT);
        client.WaitExit(Milliseconds(3000));
    }
    const std::string pcm = ReadWholeFile(decoded);
    const auto expected = LoadWavAsULaw(file.string());
    ASSERT_TRUE(expected);
    // The output is raw 16-bit samples, two bytes each. An odd trailing byte is dropped.
    std::vector<std::int16_t> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    // Leading zero samples are skipped, and the comparison starts at the first non-zero sample.
    const auto first = std::find_if(samples.begin(), samples.end(), [](auto s) { return s != 0; });
    ASSERT_NE(first, samples.end()) << client.StandardError();
    ASSERT_GE(samples.end() - first, static_cast<std::ptrdiff_t>(expected->size()));
    for (std::size_t i = 0; i < expected->size(); ++i) {
        // Each decoded sample must be the standard expansion of the byte the service would send.
        ASSERT_EQ(first[i], ULawToLinear((*expected)[i])) << "sample " << i;
    }
}

// ffmpeg puts a LIST chunk between fmt and data; the whole sound is paged all the same.
TEST_F(TestPageThroughTheService, PagesTheWholeOfAWavFileThatFfmpegWrote) {
    const auto ffmpeg = FindProgram("ffmpeg");
    if (!ffmpeg) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const std::string group = "239.255.77.6";
    constexpr unsigned short port = 24010;
    const auto receiver = Receiver(group, port);
    if (!receiver) {
        GTEST_SKIP() << "no multicast on the loopback interface";
    }
    const Phone desk{"Desk", "127.0.1.40", "", "", -1};
    phones.Listen(desk.ip);
    AddGroup("Porch", group, port, 50);
    AddPhones("Porch", {desk});
    const auto file = Home() / "sine.wav";
    ChildProcess writer(
        {ffmpeg->string(), "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
         "sine=frequency=440:duration=1", "-ar", "8000", "-ac", "1", "-y", file.string()},
        Home());
    // The sine is written at 8000 Hz mono, and the writer must exit with status 0 within 20 s.
    ASSERT_EQ(writer.WaitExit(Milliseconds(20000)), 0) << writer.StandardError();
    // In a 44-byte canonical header the data chunk starts at offset 36. Finding LIST there
    // confirms the file really has the extra chunk.
    ASSERT_EQ(ReadWholeFile(file).substr(36, 4), "LIST");

    ASSERT_EQ(TestPage("Porch", file), Reply("DEVICEMANAGER", "TESTCISCOZONE", kStatusOkBody));
    ASSERT_TRUE(receiver->WaitFor([](const Datagram& d) { return IsRtcp(d, kBye); }, kPageLimit));
    std::size_t rtpPackets = 0;
    for (const auto& datagram : receiver->Datagrams()) {
        rtpPackets += datagram.port == port ? 1 : 0;
    }
    // One second of sound is 8000 µ-law bytes.
    EXPECT_EQ(rtpPackets, kSilencePackets + 8000 / kPacketBytes + kSilencePackets);
}

}  // namespace
}  // namespace zentrana::test
