#pragma once

namespace zentrana {

// How one stream is laid out in time. The owner of a sender decides it (from the settings of
// the moment), so that a sender never reads a setting while it plays.
struct RtpTiming {
    // Length of one packet; held to its 20 .. 100 ms range when the run is planned.
    int packetMs = 20;
    // Silence before the audio, so that the listeners are ready when it starts.
    int preDelayMs = 0;
    // Silence after the audio, so that its end is not cut off.
    int postDelayMs = 0;
};

}  // namespace zentrana
