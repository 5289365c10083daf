/*
 * Finds the key in an application/dtmf-relay body. It walks the body line by line, compares the
 * trimmed name before '=' case-insensitively with "signal", and maps the trimmed value to a key
 * character.
 */
#include "service/sip/dtmfrelay.h"

#include <string>

namespace zentrana {

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // A non-blank exists here, so find_last_not_of succeeds; for example, " 5\t" gives "5".
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::optional<char> KeyOf(std::string_view value) {
    // The two-character event numbers are checked before the one-character rule would reject them.
    if (value == "10") {
        return '*';
    }
    if (value == "11") {
        return '#';
    }
    if (value.size() != 1) {
        return std::nullopt;
    }
    char key = value.front();
    // Lowercase a-d become A-D; other letters fall through to nullopt.
    if (key >= 'a' && key <= 'd') {
        key = static_cast<char>(key - 'a' + 'A');
    }
    if ((key >= '0' && key <= '9') || key == '*' || key == '#' || (key >= 'A' && key <= 'D')) {
        return key;
    }
    return std::nullopt;
}

}  // namespace

std::optional<char> DtmfRelayKey(std::string_view body) {
    std::size_t begin = 0;
    while (begin < body.size()) {
        // Lines end at '\n'; the last line may have none, and a trailing '\r' is removed below, so
        // CRLF and LF bodies both work.
        std::size_t end = body.find('\n', begin);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        std::string_view line = body.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            std::string name(Trimmed(line.substr(0, equals)));
            for (char& c : name) {
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            }
            // The first Signal line decides, even when its value names no key.
            if (name == "signal") {
                return KeyOf(Trimmed(line.substr(equals + 1)));
            }
        }
        // Past the last line, begin exceeds size and the loop ends.
        begin = end + 1;
    }
    return std::nullopt;
}

}  // namespace zentrana
