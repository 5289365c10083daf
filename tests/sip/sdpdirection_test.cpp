/*
 * Checks the SDP direction helpers: AnswerDirection picks the direction this side answers an
 * offered one with, and DirectionAttribute and DirectionOfAttribute convert between a direction
 * and its attribute text.
 */
#include "service/sip/sdpdirection.h"

#include <gtest/gtest.h>

namespace zentrana {
namespace {

// The agent only receives: it answers a call that sends it audio, and never promises any.
TEST(AnswerDirection, ForASideThatOnlyReceives) {
    const struct {
        SdpDirection offered;
        SdpDirection answered;
    } cases[] = {
        {SdpDirection::SendRecv, SdpDirection::SendRecv},
        {SdpDirection::SendOnly, SdpDirection::RecvOnly},
        {SdpDirection::RecvOnly, SdpDirection::Inactive},
        {SdpDirection::Inactive, SdpDirection::Inactive},
    };
    for (const auto& c : cases) {
        // Streaming the offered direction's attribute name labels whichever case fails.
        EXPECT_EQ(AnswerDirection(c.offered), c.answered) << DirectionAttribute(c.offered);
    }
}

TEST(DirectionAttribute, NamesReadBackAndNothingElseIsADirection) {
    for (const SdpDirection direction : {SdpDirection::SendRecv, SdpDirection::SendOnly,
                                         SdpDirection::RecvOnly, SdpDirection::Inactive}) {
        // Each of the four directions must survive a round trip through its attribute text.
        EXPECT_EQ(DirectionOfAttribute(DirectionAttribute(direction)), direction)
            << DirectionAttribute(direction);
    }
    EXPECT_EQ(DirectionAttribute(SdpDirection::SendOnly), "sendonly");
    // Only the exact lower-case name is accepted, so an empty string, another attribute, capitals,
    // a trailing value and a prefix all give nullopt.
    for (const char* other : {"", "ptime:20", "SENDRECV", "sendrecv:1", "send"}) {
        EXPECT_EQ(DirectionOfAttribute(other), std::nullopt) << other;
    }
}

}  // namespace
}  // namespace zentrana
