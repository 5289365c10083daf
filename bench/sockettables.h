#pragma once

#include <sys/types.h>

namespace zentrana::bench {

// What the kernel's socket tables in /proc/net tell about the sockets on one port.

// True when the process holds a TCP socket that listens on port: the console port may belong to
// another service than the one this program started.
bool ListensOn(pid_t pid, unsigned short port);

// Datagrams that the kernel dropped so far because the receive queue of the UDP socket bound to
// port was full: the ones its owner never got to read.
long long UdpDrops(unsigned short port);

}  // namespace zentrana::bench
