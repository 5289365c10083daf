/*
 * Rebuilds the caller's expected media from the SDP address and port, and clears the pinned port
 * so that the next datagram from that address pins it again.
 */
#include "service/sip/callersource.h"

#include <limits>
#include <system_error>

namespace zentrana {

void CallerSource::Reset(const CallerMedia& media) {
    std::error_code error;
    address_ = asio::ip::make_address_v4(media.address, error);
    if (error) {
        address_ = {};
    }
    // A port outside 1..65535 leaves no SDP port; for example, 70000 gives sdpPort_ 0, so only the
    // pinned port can match.
    const bool portValid =
        media.port > 0 && media.port <= std::numeric_limits<unsigned short>::max();
    sdpPort_ = portValid ? static_cast<unsigned short>(media.port) : 0;
    pinnedPort_ = 0;
    // Keeps the raw SDP text even when it did not parse, so the log shows what was announced.
    announced_ = media.address + ":" + std::to_string(media.port);
}

}  // namespace zentrana
