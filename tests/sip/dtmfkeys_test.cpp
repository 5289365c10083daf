#include "service/sip/dtmfkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentrana {
namespace {

// One telephone-event packet of a press, as a caller sends it.
struct EventPacket {
    std::uint32_t timestamp;
    int event;
    std::uint16_t duration;
    bool end = false;
};

std::string KeysOf(const std::vector<EventPacket>& packets) {
    DtmfKeys keys;
    std::string pressed;
    for (const auto& packet : packets) {
        if (const auto key =
                keys.Press({packet.timestamp, packet.event, packet.end, packet.duration})) {
            pressed += *key;
        }
    }
    return pressed;
}

struct KeyCase {
    const char* name;
    std::vector<EventPacket> packets;
    std::string keys;
};

class DtmfKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DtmfKeysTest, CountsEachPressOnce) {
    EXPECT_EQ(KeysOf(GetParam().packets), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, DtmfKeysTest,
    ::testing::Values(
        // Durations grow past 256 and the end packet is sent three times.
        KeyCase{"LongPressWithRetransmittedEnd",
                {{1000, 1, 160},
                 {1000, 1, 320},
                 {1000, 1, 480},
                 {1000, 1, 640, true},
                 {1000, 1, 640, true},
                 {1000, 1, 640, true}},
                "1"},
        KeyCase{"TwoLongPresses",
                {{1000, 1, 160},
                 {1000, 1, 400},
                 {1000, 1, 400, true},
                 {3000, 2, 160},
                 {3000, 2, 400},
                 {3000, 2, 400, true}},
                "12"},
        // Ends below 256: neither lost nor in the way of the next key.
        KeyCase{"ShortPressThenAnother",
                {{1000, 1, 80},
                 {1000, 1, 160, true},
                 {1000, 1, 160, true},
                 {2000, 2, 80},
                 {2000, 2, 160, true}},
                "12"},
        // The same key twice is two presses: each has a timestamp of its own.
        KeyCase{"SameKeyTwice", {{1000, 5, 160, true}, {2000, 5, 160, true}}, "55"},
        // The packets with the low durations went missing.
        KeyCase{"PressSeenOnlyFromDuration400", {{1000, 7, 400}, {1000, 7, 560, true}}, "7"},
        KeyCase{"StarHashAndLetters",
                {{1000, 10, 160}, {2000, 11, 160}, {3000, 12, 160}, {4000, 15, 160}},
                "*#AD"},
        // Flash (16) is no key, and the key after it still counts.
        KeyCase{"EventThatIsNoKey", {{1000, 16, 160}, {2000, 3, 160}}, "3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyedCodeTest, DigitsUpToHashMakeOneCodeAndTheNextStartsEmpty) {
    KeyedCode code;
    std::vector<std::string> codes;
    for (const char key : std::string("1*2A#3#")) {
        if (auto done = code.Add(key)) {
            codes.push_back(*done);
        }
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"12", "3"}));
    EXPECT_EQ(code.Add('#'), std::optional<std::string>(""));
}

std::vector<std::uint8_t> EventDatagram(const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> datagram{0x80, 101,  0x00, 0x07, 0x12, 0x34,
                                       0x56, 0x78, 0xAA, 0xBB, 0xCC, 0xDD};
    datagram.reserve(datagram.size() + payload.size());
    for (const auto byte : payload) {
        datagram.push_back(byte);
    }
    return datagram;
}

TEST(ReadTelephoneEventTest, ReadsTheEventPayloadAfterTheRtpHeader) {
    const auto event = ReadTelephoneEvent(EventDatagram({11, 0x8A, 0x01, 0x40}));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->timestamp, 0x12345678u);
    EXPECT_EQ(event->event, 11);
    EXPECT_TRUE(event->end);
    EXPECT_EQ(event->duration, 320);

    EXPECT_FALSE(ReadTelephoneEvent(EventDatagram({11, 0x8A, 0x01})));
}

}  // namespace
}  // namespace zentrana
