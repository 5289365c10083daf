#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace zentrana {

// The values that the commands accept for the numbers they store.
bool IsPort(int value);    // 1 to 65535
bool IsTtl(int value);     // 0 to 255
bool IsVolume(int value);  // 0 to 100
// A phone's volume may also be -1: the phone plays at its group's volume.
bool IsPhoneVolume(int value);
// 0: the service answers the phones' authentication requests itself; 1: it does not.
bool IsAuthenticationMode(int value);
// A port, or 0 for the default port.
bool IsAuthenticationPort(int value);

// Characters (not bytes) of a UTF-8 text.
std::size_t CharacterCount(std::string_view text);

// A text that a command stores in a column of the database.
struct TextField {
    const char* column;
    std::string_view value;
};

// "Value too long for <column> (at most <n> characters)" for the first value that does not fit
// its column of table, as the schema sizes it; nothing when every value fits.
std::optional<std::string> TooLongValue(const std::string& table,
                                        std::initializer_list<TextField> fields);

}  // namespace zentrana
