/*
 * Checks ResolveIPv4: an IPv4 literal gives itself alone, a host name gives its IPv4 addresses,
 * and empty text, a name that does not resolve or an IPv6 literal give an empty list.
 */
#include "service/sip/ipv4resolver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zentrana {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const asio::ip::address_v4 kLoopback = asio::ip::make_address_v4("127.0.0.1");

TEST(ResolveIPv4, AnAddressIsItself) {
    EXPECT_THAT(ResolveIPv4("10.0.0.5"), ElementsAre(asio::ip::make_address_v4("10.0.0.5")));
}

TEST(ResolveIPv4, ANameGivesItsAddresses) {
    // Contains rather than ElementsAre, since localhost may have more than one address.
    EXPECT_THAT(ResolveIPv4("localhost"), Contains(kLoopback));
}

TEST(ResolveIPv4, WhatDoesNotResolveGivesNone) {
    for (const char* host : {"", "no-such-host.invalid", "::1"}) {
        EXPECT_THAT(ResolveIPv4(host), IsEmpty()) << host;
    }
}

}  // namespace
}  // namespace zentrana
