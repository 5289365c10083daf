/*
 * Checks the byte layout of the RTP and RTCP builders, the NTP time conversion, the random stream
 * identifiers and the run planner, each against hand-worked values. The SSRC bytes of kSsrc
 * reappear in every built header, so each expected vector can be read field by field.
 */
#include "service/audio/rtppackets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "service/audio/rtprandom.h"
#include "service/audio/rtprun.h"

namespace zentrana {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// Each byte differs, so a misplaced or reversed SSRC shows in any expected vector: it sits at
// offset 8 of an RTP header and at offset 4 of an RTCP packet.
constexpr TSsrc kSsrc = {0x11, 0x22, 0x33, 0x44};

// Copies any packet type that has begin and end into a plain byte vector, so EXPECT_EQ can compare
// and print it.
template <typename Packet>
Bytes AsBytes(const Packet& packet) {
    return Bytes(packet.begin(), packet.end());
}

TEST(RtpPacketWriter, RefreshesSequenceAndTimestampOfOneHeader) {
    TRtpPacketWriter writer(kSsrc);

    // The bytes are 0x80 and 0x00, then sequence 65535 as FF FF, the timestamp as four big-endian
    // bytes, the SSRC, and the payload appended unchanged.
    EXPECT_EQ(AsBytes(writer.Build(65535, 0x01020304, Bytes{0xAA, 0xBB})),
              (Bytes{0x80, 0x00, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44, 0xAA,
                     0xBB}));
    // The field wraps to 0 while the counter goes on.
    EXPECT_EQ(
        AsBytes(writer.Build(65536 + 7, 0xFFFFFFFF, Bytes{0x01})),
        (Bytes{0x80, 0x00, 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x01}));
    // An empty payload leaves only the header, which the first build shows to be 12 bytes.
    EXPECT_EQ(writer.Build(1, 2, {}).size(), kRtpHeaderBytes);
}

TEST(RtcpPackets, SdesCarriesOneTerminatedCName) {
    // 16 digits, "@paging", 13 digits and ".lan" make 40 characters, the shape RandomCName is
    // checked for below.
    const std::string cname = "1234567890123456@paging1234567890123.lan";
    ASSERT_EQ(cname.size(), kCNameLength);

    // 0x81 is version 2 with a count of 1. The packet is 10 header and item bytes, 40 name bytes
    // and 2 zeros: 52 bytes, or 13 words, so the length field is 12.
    Bytes expected = {0x81, 202, 0x00, 12, 0x11, 0x22, 0x33, 0x44, 1, 41};
    expected.insert(expected.end(), cname.begin(), cname.end());
    expected.push_back(0x00);
    expected.push_back(0x00);
    EXPECT_EQ(AsBytes(BuildSdes(kSsrc, cname)), expected);
}

TEST(RtcpPackets, SenderReportAndByeLayout) {
    const TNtpTime ntp{0xE0000001, 0x40000000};
    // Length 6 means 7 words (28 bytes): header, SSRC, NTP seconds and fraction, RTP time
    // 0x00ABCDEF, packet count 150, and octet count 24000, which is 0x5DC0.
    EXPECT_EQ(AsBytes(BuildSenderReport(kSsrc, ntp, 0x00ABCDEF, 150, 24000)),
              (Bytes{0x80, 200,  0x00, 6,    0x11, 0x22, 0x33, 0x44, 0xE0, 0x00,
                     0x00, 0x01, 0x40, 0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0xEF,
                     0x00, 0x00, 0x00, 150,  0x00, 0x00, 0x5D, 0xC0}));
    // 0x81 gives a count of 1, and length 2 covers the SSRC and four zero bytes, 12 bytes in all.
    EXPECT_EQ(AsBytes(BuildBye(kSsrc)),
              (Bytes{0x81, 203, 0x00, 2, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}));
}

TEST(NtpTimeOf, CountsFrom1900AtMillisecondPrecision) {
    const auto unixEpoch = std::chrono::system_clock::time_point{};
    // 2208988800 is the number of seconds from 1900 to 1970. For 1250 ms, 0.25 × 4294967295 is
    // 1073741823.75, rounded up. For 999.9 ms only 999 ms count, and 0.999 × 4294967295 is
    // 4290672327.7, rounded to 4290672328. 2085978496 + 2208988800 is 2^32, so the seconds come
    // out as 0.
    const struct {
        std::chrono::system_clock::duration sinceUnixEpoch;
        std::uint32_t seconds;
        std::uint32_t fraction;
    } cases[] = {
        {milliseconds(0), 2208988800u, 0},
        {milliseconds(1250), 2208988801u, 1073741824u},  // 0.25 × (2^32 - 1), rounded
        {milliseconds(999) + std::chrono::microseconds(900), 2208988800u, 4290672328u},
        // 2036-02-07 06:28:16 UTC: the seconds field wraps.
        {std::chrono::seconds(2085978496), 0, 0},
    };
    for (const auto& c : cases) {
        const TNtpTime ntp = NtpTimeOf(unixEpoch + c.sinceUnixEpoch);
        EXPECT_EQ(ntp.seconds, c.seconds);
        EXPECT_EQ(ntp.fraction, c.fraction);
    }
}

TEST(RtpRandom, SsrcBytesCNamesAndStartValuesHaveTheirShapeAndVary) {
    std::set<std::uint32_t> draws;
    std::set<TSsrc> ssrcs;
    std::set<std::string> cnames;
    for (int i = 0; i < 1000; ++i) {
        const TSsrc ssrc = RandomSsrc();
        for (std::uint8_t byte : ssrc) {
            // No SSRC byte may be 255.
            ASSERT_LE(byte, 254);
        }
        ssrcs.insert(ssrc);
        const std::uint32_t draw = RandomBelow(5000);
        ASSERT_LT(draw, 5000u);
        draws.insert(draw);
    }
    for (int i = 0; i < 20; ++i) {
        const std::string cname = RandomCName();
        ASSERT_THAT(cname, ::testing::MatchesRegex("[0-9]{16}@paging[0-9]{13}\\.lan"));
        cnames.insert(cname);
    }
    // Random draws may collide, so only near-uniqueness is required: at least 991 distinct SSRCs
    // and 801 distinct values below 5000 over 1000 draws, while the 20 CNames must all differ.
    EXPECT_GT(ssrcs.size(), 990u);
    EXPECT_GT(draws.size(), 800u);
    EXPECT_EQ(cnames.size(), 20u);
}

// Prefill is the predelay divided by the clamped packet length, rounded half to even and never
// below 0: 30/20 = 1.5 gives 2 and 50/20 = 2.5 gives 2. No delay forces 10 prefill packets but
// leaves the postfill alone.
TEST(PlanRun, CountsSilencePacketsForThePacketSize) {
    const struct {
        int packetsize, predelay;
        bool nodelay;
        int postdelay;
        int packetms, prefill, postfill;
    } cases[] = {
        {20, 1000, false, 1000, 20, 50, 50},
        {100, 1000, false, 1000, 100, 10, 10},
        {20, 2000, true, 1000, 20, 10, 50},  // no delay: always 10 packets
        {20, 30, false, 50, 20, 2, 2},       // 1.5 and 2.5 packets round to even
        {20, -100, false, 0, 20, 0, 0},
        {0, 1000, false, 1000, 20, 50, 50},  // the packet size is held to 20 .. 100 ms
        {250, 1000, false, 1000, 100, 10, 10},
    };
    for (const auto& c : cases) {
        // The timing goes in as packet size, predelay and postdelay, and nodelay is a separate
        // argument.
        const TRtpRunPlan plan = PlanRun({c.packetsize, c.predelay, c.postdelay}, c.nodelay);
        EXPECT_EQ(plan.packetms, c.packetms) << "packet size " << c.packetsize;
        EXPECT_EQ(plan.prefillpackets, c.prefill) << "predelay " << c.predelay;
        EXPECT_EQ(plan.postfillpackets, c.postfill) << "postdelay " << c.postdelay;
    }
}

}  // namespace
}  // namespace zentrana
