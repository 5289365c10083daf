#include "service/audio/framepicker.h"

#include <cmath>

namespace zentrana {

namespace {

constexpr std::uint32_t kOutputRate = 8000;

std::size_t FrameBytes(std::uint32_t samplerate, std::uint16_t bitspersample,
                       std::uint16_t channels) {
    const bool carried = bitspersample == 8 || bitspersample == 16 || bitspersample == 32;
    return samplerate == 0 || channels == 0 || !carried
               ? 0
               : std::size_t{channels} * (bitspersample / 8);
}

}  // namespace

TFramePicker::TFramePicker(std::uint32_t samplerate, std::uint16_t bitspersample,
                           std::uint16_t channels)
    : bitspersample_(bitspersample),
      channels_(channels),
      framebytes_(FrameBytes(samplerate, bitspersample, channels)),
      ratio_(samplerate == 0 ? 0 : static_cast<double>(kOutputRate) / samplerate) {}

std::uint64_t TFramePicker::MostSamplesFor(std::uint64_t frames) const {
    // Every addition to the position may be off by up to half a unit in the last place of the
    // largest position reached; counted here as a whole unit each.
    const double largest = static_cast<double>(frames) * ratio_ + 1;
    const double lastPlace = std::nextafter(largest, HUGE_VAL) - largest;
    const double drift = static_cast<double>(frames) * lastPlace;
    return static_cast<std::uint64_t>(std::ceil(largest + drift)) + 1;
}

}  // namespace zentrana
