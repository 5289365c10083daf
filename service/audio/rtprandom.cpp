/*
 * Draws every random value of a stream from OpenSSL's RAND_bytes, four bytes at a time, and turns
 * them into unbiased bounded integers, SSRC bytes and a CNAME of fixed length.
 */
#include "service/audio/rtprandom.h"

#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

namespace zentrana {

namespace {

std::uint32_t RandomWord() {
    unsigned char bytes[4];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        throw std::runtime_error("the random generator failed");
    }
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::string RandomDigits(int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + RandomBelow(10));
    }
    return digits;
}

}  // namespace

std::uint32_t RandomBelow(std::uint32_t bound) {
    if (bound <= 1) {
        return 0;
    }
    // Words from the incomplete last round of `bound` would favour small values.
    const std::uint32_t limit = std::numeric_limits<std::uint32_t>::max() -
                                std::numeric_limits<std::uint32_t>::max() % bound;
    // For bound 10 the limit is 4294967295 − 5 = 4294967290, a multiple of 10, so each remainder
    // comes from the same number of words; rejected words are drawn again.
    for (;;) {
        const std::uint32_t word = RandomWord();
        if (word < limit) {
            return word % bound;
        }
    }
}

TSsrc RandomSsrc() {
    TSsrc ssrc{};
    for (std::uint8_t& byte : ssrc) {
        byte = static_cast<std::uint8_t>(RandomBelow(255));
    }
    return ssrc;
}

std::string RandomCName() {
    // 16 + 7 + 13 + 4 = 40 characters, exactly kCNameLength, so BuildSdes never cuts it.
    return RandomDigits(16) + "@paging" + RandomDigits(13) + ".lan";
}

}  // namespace zentrana
