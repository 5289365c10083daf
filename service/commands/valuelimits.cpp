/*
 * Range checks for the numbers the commands store, and a check of text lengths in characters
 * against the column sizes the schema reports.
 */
#include "service/commands/valuelimits.h"

#include "service/storage/schema.h"

namespace zentrana {

namespace {

constexpr int kHighestPort = 65535;
constexpr int kHighestTtl = 255;
constexpr int kLoudest = 100;
constexpr int kGroupVolume = -1;
constexpr int kDefaultAuthenticationPort = 0;

// UTF-8 continuation bytes have the bit form 10xxxxxx; every other byte starts a character.
bool IsUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

bool IsPort(int value) {
    return value >= 1 && value <= kHighestPort;
}

bool IsTtl(int value) {
    return value >= 0 && value <= kHighestTtl;
}

bool IsVolume(int value) {
    return value >= 0 && value <= kLoudest;
}

bool IsPhoneVolume(int value) {
    return value == kGroupVolume || IsVolume(value);
}

bool IsAuthenticationMode(int value) {
    return value == 0 || value == 1;
}

bool IsAuthenticationPort(int value) {
    return value == kDefaultAuthenticationPort || IsPort(value);
}

// Counts each byte that is not a continuation byte: "héllo" is six bytes but five characters.
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text) {
        count += IsUtf8Continuation(byte) ? 0 : 1;
    }
    return count;
}

std::optional<std::string> TooLongValue(const std::string& table,
                                        std::initializer_list<TextField> fields) {
    for (const auto& field : fields) {
        const auto limit = TextColumnLimit(table, field.column);
        // A column that the schema gives no size is not checked; fields are checked in the order
        // given, so the first value that is too long is the one reported.
        if (limit && CharacterCount(field.value) > *limit) {
            return "Value too long for " + std::string(field.column) + " (at most " +
                   std::to_string(*limit) + " characters)";
        }
    }
    return std::nullopt;
}

}  // namespace zentrana
