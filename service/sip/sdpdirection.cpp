#include "service/sip/sdpdirection.h"

#include <array>
#include <utility>

namespace zentrana {

namespace {

constexpr std::array<std::pair<SdpDirection, std::string_view>, 4> kAttributes = {{
    {SdpDirection::SendRecv, "sendrecv"},
    {SdpDirection::SendOnly, "sendonly"},
    {SdpDirection::RecvOnly, "recvonly"},
    {SdpDirection::Inactive, "inactive"},
}};

}  // namespace

std::string_view DirectionAttribute(SdpDirection direction) {
    for (const auto& [value, name] : kAttributes) {
        if (value == direction) {
            return name;
        }
    }
    return "sendrecv";
}

std::optional<SdpDirection> DirectionOfAttribute(std::string_view attribute) {
    for (const auto& [value, name] : kAttributes) {
        if (name == attribute) {
            return value;
        }
    }
    return std::nullopt;
}

SdpDirection AnswerDirection(SdpDirection offered) {
    switch (offered) {
        case SdpDirection::SendRecv:
            // A page only listens, yet phones and call managers expect a normal call to be
            // answered sendrecv; the agent has always answered so and keeps doing it.
            return SdpDirection::SendRecv;
        case SdpDirection::SendOnly:
            return SdpDirection::RecvOnly;
        case SdpDirection::RecvOnly:
            // The caller wants only to receive. RFC 3264 allows sendonly or inactive here;
            // sendonly would promise a stream that the agent never sends, so the caller could
            // wait for it or take its absence for a dead call. Inactive says the truth: no media
            // either way.
            return SdpDirection::Inactive;
        case SdpDirection::Inactive:
            return SdpDirection::Inactive;
    }
    return SdpDirection::Inactive;
}

}  // namespace zentrana
