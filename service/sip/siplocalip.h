#pragma once

#include <string>

namespace zentrana {

// The first IPv4 address of this machine's host name in dotted decimal; empty when the name
// cannot be resolved.
std::string GetLocalIP();

}  // namespace zentrana
