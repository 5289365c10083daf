#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace zentrana {

namespace framepicker_detail {

struct TUnsigned8 {
    static constexpr std::size_t kBytes = 1;
    static std::int64_t Read(const std::uint8_t* p) { return (std::int64_t{p[0]} - 128) * 256; }
};

struct TSigned16 {
    static constexpr std::size_t kBytes = 2;
    static std::int64_t Read(const std::uint8_t* p) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
    }
};

// 32-bit samples are taken as they are, without scaling, and so mostly clamp.
struct TSigned32 {
    static constexpr std::size_t kBytes = 4;
    static std::int64_t Read(const std::uint8_t* p) {
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
            static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    }
};

// Sum of the channels of a frame of more than two channels; out of line, so that the loop of
// the usual mono and stereo files keeps its position in a register.
template <typename Sample>
[[gnu::noinline]] std::int64_t SumOfChannels(const std::uint8_t* frame, std::uint16_t channels) {
    std::int64_t sum = 0;
    for (std::uint16_t channel = 0; channel < channels; ++channel) {
        sum += Sample::Read(frame + channel * Sample::kBytes);
    }
    return sum;
}

// Integer mean of the channels, truncated toward zero, held to 16 bits.
template <typename Sample>
std::int16_t MeanOfChannels(const std::uint8_t* frame, std::uint16_t channels) {
    std::int64_t mean = 0;
    if (channels == 1) {
        mean = Sample::Read(frame);
    } else if (channels == 2) {
        mean = (Sample::Read(frame) + Sample::Read(frame + Sample::kBytes)) / 2;
    } else {
        mean = SumOfChannels<Sample>(frame, channels) / channels;
    }
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(
        mean, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

}  // namespace framepicker_detail

// Brings interleaved little-endian PCM (8-bit unsigned, 16- or 32-bit signed) to 8000 Hz mono
// by nearest-sample picking with channel averaging, without filtering. Every input frame moves
// the output position on by 8000 / rate; a frame is written as many times as the position,
// rounded half to even, has passed since the previous frame. Frames may come in any number of
// runs; the result is the same.
class TFramePicker {
  public:
    TFramePicker(std::uint32_t samplerate, std::uint16_t bitspersample, std::uint16_t channels);

    // False when a value is 0 or the sample size is not 8, 16 or 32 bits.
    bool usable() const { return framebytes_ != 0; }
    std::size_t framebytes() const { return framebytes_; }
    // A sure upper bound of the samples that `frames` frames yield, rounding errors of the
    // position included.
    std::uint64_t MostSamplesFor(std::uint64_t frames) const;

    // Feeds `count` whole frames; `sink(std::int16_t)` receives each output sample in order.
    template <typename Sink>
    void Feed(const std::uint8_t* frames, std::size_t count, Sink&& sink) {
        switch (bitspersample_) {
            case 8:
                FeedAs<framepicker_detail::TUnsigned8>(frames, count, sink);
                break;
            case 16:
                FeedAs<framepicker_detail::TSigned16>(frames, count, sink);
                break;
            case 32:
                FeedAs<framepicker_detail::TSigned32>(frames, count, sink);
                break;
            default:
                break;
        }
    }

  private:
    // The position is kept in locals for the loop: it is one long chain of additions.
    template <typename Sample, typename Sink>
    void FeedAs(const std::uint8_t* frames, std::size_t count, Sink& sink) {
        double position = position_;
        double nexthalf = nexthalf_;
        std::uint64_t emitted = emitted_;
        for (std::size_t frame = 0; frame < count; ++frame) {
            position += ratio_;
            if (!PassedNextSample(position, nexthalf, emitted)) {
                continue;
            }
            const std::int16_t sample =
                framepicker_detail::MeanOfChannels<Sample>(frames + frame * framebytes_, channels_);
            do {
                sink(sample);
                ++emitted;
                nexthalf += 1.0;
            } while (PassedNextSample(position, nexthalf, emitted));
        }
        position_ = position;
        nexthalf_ = nexthalf;
        emitted_ = emitted;
    }

    // Whether the rounded position (half to even) is beyond the samples written so far: the
    // position is past emitted + 0.5, or exactly on it with emitted + 1 even. The same test
    // as rounding the position each time, without a rounding call per frame.
    static bool PassedNextSample(double position, double nexthalf, std::uint64_t emitted) {
        return position > nexthalf || (position == nexthalf && emitted % 2 == 1);
    }

    const std::uint16_t bitspersample_;
    const std::uint16_t channels_;
    const std::size_t framebytes_;
    const double ratio_;
    double position_ = 0;
    double nexthalf_ = 0.5;  // emitted_ + 0.5, exact in a double
    std::uint64_t emitted_ = 0;
};

}  // namespace zentrana
