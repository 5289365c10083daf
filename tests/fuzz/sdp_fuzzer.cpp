// The body of an INVITE, taken through what the agent does with it: reading the offer and
// building its answer, which must read back as the same stream.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/sip/sdpoffer.h"
#include "service/sip/sdptexts.h"
#include "tests/fuzz/fuzzcheck.h"

namespace zentrana::fuzz {

namespace {

bool IsDottedIPv4(std::string_view address) {
    int dots = 0;
    for (const char c : address) {
        if (c == '.') {
            ++dots;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return dots == 3 && address.size() >= 7 && address.size() <= 15;
}

void CheckOffer(std::string_view body, const SdpOffer& offer) {
    Check(IsDottedIPv4(offer.address), "the address is not a dotted IPv4 address");
    Check(body.find(offer.address) != std::string_view::npos, "the address is not in the body");
    Check(offer.port >= 1 && offer.port <= 65535, "the port is out of range");
    Check(offer.telephoneEvent == -1 || (offer.telephoneEvent >= 96 && offer.telephoneEvent <= 127),
          "the telephone events are not on a dynamic payload type");
    Check(offer.address != "0.0.0.0" || offer.direction == SdpDirection::Inactive,
          "a hold by address is not inactive");
}

// The answer on the offer's own address reads back as that stream in the answered direction.
void CheckAnswerReadsBack(const SdpOffer& offer) {
    // The answered direction comes from AnswerDirection, and the same value is expected back from
    // reading the answer.
    const SdpDirection direction = AnswerDirection(offer.direction);
    // Built on the offer's own address and port, so the read-back can be compared with the offer
    // field by field.
    const std::optional<std::string> answer = BuildSdpAnswer(
        SdpSession{.localip = offer.address, .port = offer.port, .direction = direction});
    Check(answer.has_value(), "the answer to a taken offer is refused");
    const SdpReading reading = ReadSdpOffer(*answer);
    Check(reading.offer.has_value(), "the answer does not read back");
    Check(reading.offer->address == offer.address && reading.offer->port == offer.port,
          "the answer reads back with another address or port");
    Check(reading.offer->direction == direction, "the answer reads back with another direction");
}

}  // namespace

}  // namespace zentrana::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zentrana;
    using namespace zentrana::fuzz;
    const std::string_view body = AsText(data, size);
    const SdpReading reading = ReadSdpOffer(body);
    // The equality fails both for an offer that carries a reason and for a refusal with an empty
    // reason.
    Check(reading.offer.has_value() == reading.reason.empty(),
          "an offer comes with a reason, or a refusal without one");
    // Only an accepted offer has fields to check and an answer to build.
    if (reading.offer) {
        CheckOffer(body, *reading.offer);
        CheckAnswerReadsBack(*reading.offer);
    }
    return 0;
}
