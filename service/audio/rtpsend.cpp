#include "service/audio/rtpsend.h"

#include <stdexcept>

namespace zentrana {

// Stand-in until the sender is built.
std::shared_ptr<TRTPSend> TRTPSend::CreateMulticast(const std::string&, int, int, const WaveFormat&,
                                                    const WaveFormat&, const std::string&, int,
                                                    const std::string&) {
    throw std::logic_error("RTP sender not available");
}

std::shared_ptr<TRTPSend> TRTPSend::CreateIt(const std::string&, int, int, int, const WaveFormat&,
                                             const WaveFormat&, const std::string&, int,
                                             const std::string&, bool, int, int) {
    throw std::logic_error("RTP sender not available");
}

}  // namespace zentrana
