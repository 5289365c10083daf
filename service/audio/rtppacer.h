#pragma once

#include <chrono>
#include <cstdint>

namespace zentrana {

// The real-time schedule of one stream: a packet whose first sample is `samples` samples into
// the stream is due that many sample periods (125 µs at 8000 Hz) after the first packet. Every
// due time is counted from the same start, so sleep jitter never adds up and a late packet is
// followed by packets sent without sleeping until the stream is back on time.
class TRtpPacer {
  public:
    using Clock = std::chrono::steady_clock;

    // The first packet is due now.
    void Start() { start_ = Clock::now(); }

    Clock::time_point DueTime(std::uint64_t samples) const;
    // Sleeps until the packet starting at `samples` is due; returns at once when it is late.
    void WaitForPacket(std::uint64_t samples) const;

  private:
    Clock::time_point start_ = Clock::now();
};

// Sleeps until an absolute point of the steady clock, unaffected by signals and by how long
// the thread took to get here.
void SleepUntil(std::chrono::steady_clock::time_point deadline);

// Asks for a low real-time priority for the calling thread, so that the pacing is not held up
// by busy threads of normal priority. False, and nothing changed, where the system refuses.
bool RequestRealtimePriority();

}  // namespace zentrana
