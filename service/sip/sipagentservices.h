#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/audio/rtpsend.h"
#include "service/audio/rtptiming.h"
#include "service/sip/rtpreceiveqx.h"

namespace zentrana {

// Starts the relay of one answered call. media: the caller's audio address and port from the
// INVITE's SDP, the only source relayed; sipzoneid: the extension's paging group (-1: chosen by
// the caller's keys); call: who called which extension; previous: the relay of the call before,
// already stopped, or none.
using RelayFactory = std::function<std::shared_ptr<TRTPReceiveQX>(
    const CallerMedia& media, int sipzoneid, const LiveCall& call,
    std::shared_ptr<TRTPReceiveQX> previous)>;

// Where and how a connect sound is played to a caller.
struct ConnectSound {
    std::string host;
    int port = 0;
    int rtpportcnt = 1;
    std::string audiofile;
    RtpTiming timing;
};

// Starts the sender of one connect sound.
using ConnectSoundFactory = std::function<std::shared_ptr<TRTPSend>(const ConnectSound& sound)>;

// The caller extensions that may page, read afresh for every call. Throws DbError when the
// database fails.
using AllowedExtensionsReader = std::function<std::vector<std::string>()>;

}  // namespace zentrana
