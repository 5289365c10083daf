/*
 * Speaks the console protocol over one TCP socket. Connect resolves and connects the socket, then
 * waits for a welcome frame. Send and Receive convert text between UTF-8 and the wire code page
 * around framed writes and reads. Request sends one message, then reads frames until one names the
 * same object and command as the request, and passes every other frame to a notification callback.
 * A failed frame read marks the client closed, and after that Receive returns nothing at once; the
 * free helpers build request XML and inspect replies with pugixml.
 */
#include "ctl/consoleclient.h"

#include <poll.h>

#include <asio/connect.hpp>
#include <pugixml.hpp>
#include <stdexcept>

#include "service/protocol/codepage.h"
#include "service/protocol/envelope.h"
#include "service/protocol/framing.h"

namespace zentrana {

namespace {

// Returns a null node when the text does not parse. Since pugixml gives empty names and values for
// null nodes, callers can chain calls on the result without checking it.
pugi::xml_node RootOf(pugi::xml_document& document, std::string_view text) {
    if (!document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) {
        return {};
    }
    return document.document_element();
}

std::string FirstAttribute(pugi::xml_node node) {
    return node.first_attribute().value();
}

// Counts element children only and skips text or comment nodes. n is zero-based, so n=1 returns
// the second element, and a null node comes back when there are fewer.
pugi::xml_node ElementChild(pugi::xml_node parent, int n) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && n-- == 0) {
            return child;
        }
    }
    return {};
}

// For a request made by BuildRequest, the compared first attributes are the NAME attributes of
// QXOBJECT and QXCOMMAND, so the reply must name the same object and command.
bool IsReplyTo(std::string_view message, std::string_view request) {
    pugi::xml_document replyDocument;
    pugi::xml_document requestDocument;
    const pugi::xml_node reply = RootOf(replyDocument, message);
    const pugi::xml_node sent = RootOf(requestDocument, request);
    if (!reply || std::string_view(reply.name()) != "QXAPPSERVER" || !sent) {
        return false;
    }
    return FirstAttribute(ElementChild(reply, 0)) == FirstAttribute(ElementChild(sent, 0)) &&
           FirstAttribute(ElementChild(reply, 1)) == FirstAttribute(ElementChild(sent, 1));
}

}  // namespace

std::string BuildRequest(std::string_view object, std::string_view command,
                         const std::vector<std::string>& values,
                         const std::vector<std::pair<std::string, std::string>>& named) {
    // Object, command and values are escaped, but named parameter names are inserted as they are;
    // ParseCtlOptions only lets plain attribute names through.
    std::string request = "<QXAPPCLIENT><QXOBJECT NAME=\"" + XmlEscapeAttribute(object) +
                          "\"></QXOBJECT><QXCOMMAND NAME=\"" + XmlEscapeAttribute(command) +
                          "\"></QXCOMMAND>";
    // With no values and no named values, PARAMETERS is left out. Example: values {"True","False"}
    // give <PARAMETERS P1="True" P2="False"></PARAMETERS>.
    if (!values.empty() || !named.empty()) {
        request += "<PARAMETERS";
        for (std::size_t i = 0; i < values.size(); ++i) {
            request += " P" + std::to_string(i + 1) + "=\"" + XmlEscapeAttribute(values[i]) + "\"";
        }
        for (const auto& [name, value] : named) {
            request += " " + name + "=\"" + XmlEscapeAttribute(value) + "\"";
        }
        request += "></PARAMETERS>";
    }
    return request + "</QXAPPCLIENT>";
}

bool IsErrorReply(std::string_view reply) {
    pugi::xml_document document;
    const pugi::xml_node root = RootOf(document, reply);
    // find_node searches the whole tree, so the first STATUS at any depth decides; an unparsable
    // reply has a null root and gives false.
    const pugi::xml_node status = root.find_node(
        [](pugi::xml_node node) { return std::string_view(node.name()) == "STATUS"; });
    return status && FirstAttribute(status) == "E";
}

std::string MessageRoot(std::string_view message) {
    pugi::xml_document document;
    // An unparsable message yields a null node, whose name is empty.
    return RootOf(document, message).name();
}

void ConsoleClient::Connect(const std::string& host, unsigned short port, Milliseconds timeout,
                            const std::string& localAddress) {
    asio::ip::tcp::resolver resolver(context_);
    const auto endpoints = resolver.resolve(host, std::to_string(port));
    // With a local address, the socket is opened in that address's family and bound to port 0 (any
    // free port), and only the first resolved endpoint is tried. Without one, asio::connect tries
    // each endpoint in turn.
    if (!localAddress.empty()) {
        const auto local = asio::ip::make_address(localAddress);
        socket_.open(local.is_v4() ? asio::ip::tcp::v4() : asio::ip::tcp::v6());
        socket_.bind(asio::ip::tcp::endpoint(local, 0));
        socket_.connect(*endpoints.begin());
    } else {
        asio::connect(socket_, endpoints);
    }
    // Turns off Nagle's algorithm so that each small request frame is sent at once.
    socket_.set_option(asio::ip::tcp::no_delay(true));
    // The timeout bounds only the wait for the welcome; resolving and connecting are not limited
    // by it.
    auto welcome = Receive(timeout);
    if (!welcome) {
        throw std::runtime_error("the service sent no welcome");
    }
    welcome_ = std::move(*welcome);
}

void ConsoleClient::Send(std::string_view utf8Text) {
    WriteFrame(socket_, Utf8ToWin1252(utf8Text));
}

std::optional<std::string> ConsoleClient::Receive(Milliseconds timeout) {
    if (closed_) {
        return std::nullopt;
    }
    pollfd waiting{socket_.native_handle(), POLLIN, 0};
    // A poll timeout (0) or error (negative) returns nothing but leaves the connection open.
    if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) {
        return std::nullopt;
    }
    FrameRead frame = ReadFrame(socket_);
    // Any status other than Ok marks the connection closed for good.
    if (frame.status != FrameStatus::Ok) {
        closed_ = true;
        return std::nullopt;
    }
    return Win1252ToUtf8(frame.payload);
}

std::optional<std::string> ConsoleClient::Request(
    std::string_view request, Milliseconds timeout,
    const std::function<void(const std::string&)>& onNotification) {
    Send(request);
    // One deadline covers the whole exchange, and each Receive gets only the time left, so a
    // stream of notifications cannot stretch the wait past timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left =
            std::chrono::duration_cast<Milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        auto message = Receive(left);
        if (!message) {
            return std::nullopt;
        }
        if (IsReplyTo(*message, request)) {
            return message;
        }
        // Every non-matching frame, including a reply to some other request, goes here or is
        // dropped when no callback was given.
        if (onNotification) {
            onNotification(*message);
        }
    }
}

void ConsoleClient::Close() {
    // Close errors are ignored; setting closed_ stops later Receive calls from polling a closed
    // handle.
    asio::error_code ignored;
    socket_.close(ignored);
    closed_ = true;
}

}  // namespace zentrana
