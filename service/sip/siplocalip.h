#pragma once

#include <string>

namespace zentrana {

// The first IPv4 address of this machine's host name in dotted decimal; empty when the name
// cannot be resolved. Often a loopback address (a host name listed as 127.0.1.1): a user agent
// announces LocalAddressToward its SIP server instead.
std::string GetLocalIP();

// The address of this machine, in dotted decimal, that the kernel would send from to reach
// host (an address or a host name, looked up first) at port: what a peer can answer to. Nothing
// is sent. When the peer cannot be resolved or reached, the first IPv4 address of an interface
// that is up other than loopback, and only when there is none "127.0.0.1". Never empty, and a
// loopback address only toward a peer on loopback.
std::string LocalAddressToward(const std::string& host, int port);

// The first IPv4 address of an interface that is up, loopback left out; empty when there is none.
std::string FirstInterfaceAddress();

}  // namespace zentrana
