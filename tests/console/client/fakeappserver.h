/*
 * Plays the service side of a console connection over loopback TCP for tests. The constructor
 * binds and listens, and Port() gives the port actually bound. Accept() then takes one connection
 * at a time, closing any previous one, and Send and Receive move length-prefixed frames over it.
 * Text is UTF-8 in the test and Windows-1252 on the wire. Every timed wait goes through poll, so a
 * missing console makes Accept or Receive return false instead of blocking.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "service/protocol/codepage.h"
#include "service/protocol/framing.h"

namespace zentrana::console::test {

// The service's side of a console connection, driven step by step by a test: listens on
// 127.0.0.1, accepts one console at a time, sends and receives frames (UTF-8 in the test,
// Windows-1252 on the wire).
class FakeAppServer {
  public:
    using Milliseconds = std::chrono::milliseconds;

    // Port 0 takes a free port.
    explicit FakeAppServer(unsigned short port = 0) {
        // SOCK_CLOEXEC closes the listener across exec, so processes started later do not keep the
        // port open.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int reuse = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0) {
            ::close(listener_);
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        // getsockname reads back the port the kernel chose when 0 was asked for.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // Closes the current connection, if any, and then the listener.
    ~FakeAppServer() {
        Close();
        ::close(listener_);
    }
    FakeAppServer(const FakeAppServer&) = delete;
    FakeAppServer& operator=(const FakeAppServer&) = delete;

    unsigned short Port() const { return port_; }

    // Takes the next console that connected (closing the one before); false when none came.
    bool Accept(Milliseconds timeout = Milliseconds(5000)) {
        // Any earlier connection is closed first, so the object holds at most one console.
        Close();
        if (!Readable(listener_, timeout)) {
            return false;
        }
        connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return connection_ >= 0;
    }
    // Accept() and the welcome with this AUTHORIZED value.
    bool AcceptWithWelcome(std::string_view authorized = "TRUE") {
        // Sends no welcome when no console connected in time.
        if (!Accept()) {
            return false;
        }
        Send(Welcome(authorized));
        return true;
    }

    // Converts the UTF-8 text to Windows-1252 and then frames it.
    void Send(std::string_view utf8Payload) { SendBytes(EncodeFrame(Utf8ToWin1252(utf8Payload))); }
    void SendBytes(std::string_view bytes) {
        ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    // The next frame from the console, in UTF-8.
    std::optional<std::string> Receive(Milliseconds timeout = Milliseconds(5000)) {
        // The 4-byte header carries the payload length, which DecodeFrameLength decodes.
        std::string header;
        if (!ReadExactly(4, timeout, header)) {
            return std::nullopt;
        }
        const auto length = static_cast<std::size_t>(
            DecodeFrameLength(reinterpret_cast<const unsigned char*>(header.data())));
        std::string payload;
        if (!ReadExactly(length, timeout, payload)) {
            return std::nullopt;
        }
        // The payload comes off the wire in Windows-1252 and is returned as UTF-8.
        return Win1252ToUtf8(payload);
    }

    void Close() {
        if (connection_ >= 0) {
            ::close(connection_);
            connection_ = -1;
        }
    }

    // A WELCOME from version 3.0 with `authorized` inserted into the AUTHORIZED attribute
    // unescaped.
    static std::string Welcome(std::string_view authorized) {
        return "<QXSERVER><QXOBJECT NAME=\"WELCOME\"></QXOBJECT><QXCOMMAND "
               "NAME=\"WELCOME\"></QXCOMMAND><VERSION NUMBER=\"3.0\" ID=\"QXTRL\" AUTHORIZED=\"" +
               std::string(authorized) + "\"></VERSION></QXSERVER>";
    }

  private:
    // Waits up to `timeout` ms; true on any poll event, false on timeout or a poll error.
    static bool Readable(int fd, Milliseconds timeout) {
        pollfd waiting{fd, POLLIN, 0};
        return ::poll(&waiting, 1, static_cast<int>(timeout.count())) > 0;
    }

    // Each recv is preceded by a wait of up to the full timeout, so a slow sender can stretch the
    // total time. recv returning 0 (peer closed) or an error ends with false, leaving any partial
    // bytes in `bytes`.
    bool ReadExactly(std::size_t count, Milliseconds timeout, std::string& bytes) {
        bytes.clear();
        while (bytes.size() < count) {
            if (!Readable(connection_, timeout)) {
                return false;
            }
            char buffer[4096];
            const ssize_t got =
                ::recv(connection_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
            if (got <= 0) {
                return false;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    // -1 marks no socket; Close() and the destructor rely on it.
    int listener_ = -1;
    int connection_ = -1;
    unsigned short port_ = 0;
};

}  // namespace zentrana::console::test
