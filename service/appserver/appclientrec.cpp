/*
 * Writes console messages as Windows-1252 frames under a per-connection lock, and shuts the socket
 * down to end a blocked read.
 */
#include "service/appserver/appclientrec.h"

#include <sys/socket.h>

#include "service/protocol/codepage.h"
#include "service/protocol/framing.h"

namespace zentrana {

void TAppClientRec::Write(std::string_view utf8Text) {
    const std::string bytes = Utf8ToWin1252(utf8Text);
    std::lock_guard lock(writeLock_);
    WriteFrame(socket, bytes);
}

void TAppClientRec::Shutdown() {
    ::shutdown(socket.native_handle(), SHUT_RDWR);
}

}  // namespace zentrana
