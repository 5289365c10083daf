#pragma once

// How a failed comparison shows an SDP offer, for every test that compares offers.

#include <ostream>

#include "service/sip/sdpoffer.h"

namespace zentrana {

inline void PrintTo(const SdpOffer& offer, std::ostream* out) {
    *out << offer.address << ":" << offer.port << " " << DirectionAttribute(offer.direction)
         << " telephone-event " << offer.telephoneEvent;
}

}  // namespace zentrana
