#include "service/audio/rtppacer.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>

namespace zentrana {

namespace {

constexpr std::chrono::nanoseconds kSamplePeriod{125000};  // 1 / 8000 s
// Above every normal thread, below the system's own real-time threads.
constexpr int kRealtimePriority = 10;

}  // namespace

TRtpPacer::Clock::time_point TRtpPacer::DueTime(std::uint64_t samples) const {
    return start_ + static_cast<std::int64_t>(samples) * kSamplePeriod;
}

void TRtpPacer::WaitForPacket(std::uint64_t samples) const {
    SleepUntil(DueTime(samples));
}

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
    // The steady clock of the standard library on Linux is CLOCK_MONOTONIC, so its time
    // points can be handed to the kernel as absolute monotonic deadlines.
    const auto sinceBoot = deadline.time_since_epoch();
    const auto wholeSeconds = std::chrono::floor<std::chrono::seconds>(sinceBoot);
    timespec due{};
    due.tv_sec = static_cast<time_t>(wholeSeconds.count());
    due.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceBoot - wholeSeconds).count());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

bool RequestRealtimePriority() {
    sched_param parameter{};
    parameter.sched_priority = kRealtimePriority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0;
}

}  // namespace zentrana
