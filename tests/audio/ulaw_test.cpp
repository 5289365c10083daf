#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "service/audio/globalaudioconversion.h"

namespace zentrana {
namespace {

TEST(LinearToULaw, EncodesTheReferenceSamples) {
    const struct {
        std::int16_t sample;
        std::uint8_t code;
    } cases[] = {
        {0, 0xFF}, {-1, 0x7F}, {1000, 0xCE}, {-1000, 0x4E}, {32767, 0x80}, {-32768, 0x02},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinearToULaw(c.sample), c.code) << "sample " << c.sample;
    }
}

// Position of a code on the µ-law scale, from the most negative level (-128) to the most
// positive (127).
int Level(std::uint8_t code) {
    const int step = 0x7F - (code & 0x7F);
    return (code & 0x80) != 0 ? step : -step - 1;
}

TEST(LinearToULaw, IsMonotonicAndSignSymmetricOverTheWholeRange) {
    std::set<std::uint8_t> codes;
    int previous = std::numeric_limits<int>::min();
    for (int sample = -32768; sample <= 32767; ++sample) {
        const std::uint8_t code = LinearToULaw(static_cast<std::int16_t>(sample));
        codes.insert(code);
        ASSERT_NE(code, 0x00) << "sample " << sample;
        if (sample > 0) {
            // A negative sample differs from its positive only in the sign bit, except where
            // the zero trap turns 0x00 into 0x02.
            const std::uint8_t negative = LinearToULaw(static_cast<std::int16_t>(-sample));
            const std::uint8_t mirrored = code ^ 0x80;
            ASSERT_EQ(negative, mirrored == 0x00 ? 0x02 : mirrored) << "sample " << sample;
        }
        if (code == 0x02 && sample < -31000) {
            continue;  // the zero trap moves the loudest negative samples (0x00) up two steps
        }
        ASSERT_GE(Level(code), previous) << "sample " << sample;
        previous = Level(code);
    }
    EXPECT_EQ(codes.size(), 255u) << "every code but 0x00 is used";
}

TEST(PcmToULaw, EncodesEveryCompleteLittleEndianSampleAndIgnoresAnOddByte) {
    const std::vector<std::uint8_t> pcm = {0x00, 0x00, 0xE8, 0x03, 0x00, 0x80, 0x7F};
    EXPECT_EQ(PcmToULaw(pcm), (std::vector<std::uint8_t>{0xFF, 0xCE, 0x02}));
    EXPECT_TRUE(PcmToULaw({}).empty());
}

}  // namespace
}  // namespace zentrana
