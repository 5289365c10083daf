#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "service/audio/rtprun.h"

namespace zentrana::bench {

// The stream that the reference sender plays: the file, laid out by the same plan as the RTP
// sender's, to an RTP/RTCP port pair of 127.0.0.1.
struct ReferenceStream {
    std::string audiofile;
    TRtpRunPlan plan;
    int port = 0;
};

struct ReferenceResult {
    bool realtime = false;            // the real-time priority was granted
    std::chrono::nanoseconds cpu{0};  // used by the sending thread, file conversion included
};

// The yardstick for the RTP sender: the same packets (SDES, silence, audio, tail, silence, BYE;
// no sender reports) sent the plainest way there is, by one thread at the same real-time
// priority that sleeps to each packet's absolute due time with clock_nanosleep and hands it to
// sendto. Returns once the BYE is out.
ReferenceResult SendReferenceStream(const ReferenceStream& stream);

}  // namespace zentrana::bench
