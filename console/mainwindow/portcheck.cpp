/*
 * Turns typed port text into a number in 1..65536 or a refusal warning. For example "5060" gives
 * 5060, "0" the range warning and "abc" the not-a-number warning.
 */
#include "console/mainwindow/portcheck.h"

#include "console/client/replyreader.h"

namespace zentrana::console {

PortCheck CheckPortText(std::string_view text) {
    const auto port = ParseWholeNumber(text);
    if (!port) {
        return {std::nullopt, std::string(kPortNotNumberWarning)};
    }
    if (*port < 1 || *port > 65536) {
        return {std::nullopt, std::string(kPortOutOfRangeWarning)};
    }
    return {port, {}};
}

}  // namespace zentrana::console
