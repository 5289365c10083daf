#pragma once

#include <asio/ip/address_v4.hpp>
#include <string>
#include <vector>

namespace zentrana {

// Every IPv4 address of a host given as dotted decimal or as a name, each once, in the order the
// system's resolver gives them; none when the host does not resolve. A name blocks while it is
// looked up.
std::vector<asio::ip::address_v4> ResolveIPv4(const std::string& host);

}  // namespace zentrana
