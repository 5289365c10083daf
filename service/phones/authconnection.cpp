/*
 * Serves one HTTP request on an accepted socket. Start arms the deadline and reads chunks into
 * received_ until RequestHeadLength finds the end of the head. ParseRequestHead then either yields
 * a refusal or lets the body be read up to its Content-Length, after which Answer asks decide_ and
 * Send writes, half-closes and drains. Every asynchronous handler captures shared_from_this, so
 * the object lives while any operation is pending. Close ends the chain: it closes the socket so
 * pending reads and writes fail, and it cancels the timer.
 */
#include "service/phones/authconnection.h"

#include <asio/read.hpp>
#include <asio/write.hpp>

namespace zentrana {

AuthConnection::AuthConnection(asio::ip::tcp::socket socket, const AuthDecision& decide,
                               std::size_t& openConnections)
    : socket_(std::move(socket)),
      deadline_(socket_.get_executor()),
      decide_(decide),
      openConnections_(openConnections) {
    // The count falls only in the destructor, so the server's cap counts every connection still
    // held by a pending handler, including those that are only draining.
    ++openConnections_;
    std::error_code error;
    const auto peer = socket_.remote_endpoint(error);
    // The error overload keeps a failed lookup from throwing out of the constructor; decide_ then
    // receives "unknown" as the peer.
    peerAddress_ = error ? std::string("unknown") : peer.address().to_string();
}

AuthConnection::~AuthConnection() {
    --openConnections_;
}

void AuthConnection::Start(std::chrono::steady_clock::duration timeout) {
    // The deadline covers the whole exchange, drain included, not only the read of the head. Only
    // an error-free expiry closes; the cancel in Close completes this wait with an error, which
    // releases its reference.
    deadline_.expires_after(timeout);
    deadline_.async_wait([self = shared_from_this()](const std::error_code& error) {
        if (!error) {
            self->Close();
        }
    });
    ReadHead();
}

void AuthConnection::ReadHead() {
    socket_.async_read_some(
        asio::buffer(chunk_),
        [self = shared_from_this()](const std::error_code& error, std::size_t bytes) {
            self->OnHeadRead(error, bytes);
        });
}

void AuthConnection::OnHeadRead(const std::error_code& error, std::size_t bytes) {
    if (error) {
        Close();
        return;
    }
    // Keeping the previous size lets RequestHeadLength rescan only the new bytes, plus the two
    // before them.
    const std::size_t searched = received_.size();
    received_.append(chunk_.data(), bytes);
    const std::size_t headLength = RequestHeadLength(received_, searched);
    if (headLength != 0) {
        OnHeadComplete(headLength);
    } else if (received_.size() >= kMaxRequestHeadBytes) {
        // Each read adds at most 2048 bytes, so received_ stops below 16 KiB plus one chunk.
        Send(BuildRefusal(HttpStatus::HeaderFieldsTooLarge));
    } else {
        ReadHead();
    }
}

void AuthConnection::OnHeadComplete(std::size_t headLength) {
    // A head completed by the last read can still end past the cap. For example, 16000 buffered
    // bytes plus a read that ends the head at 17000 gives a 431.
    if (headLength > kMaxRequestHeadBytes) {
        Send(BuildRefusal(HttpStatus::HeaderFieldsTooLarge));
        return;
    }
    const ParsedHead parsed = ParseRequestHead(std::string_view(received_).substr(0, headLength));
    if (parsed.status != HttpStatus::Ok) {
        Send(BuildRefusal(parsed.status));
        return;
    }
    // What follows the head stays in received_ as the start of the body.
    received_.erase(0, headLength);
    ReadBody(parsed.head);
}

void AuthConnection::ReadBody(const RequestHead& head) {
    // This is always the path for a zero Content-Length; bytes beyond the length are ignored.
    if (received_.size() >= head.contentLength) {
        Answer(head, received_.substr(0, head.contentLength));
        return;
    }
    // dynamic_buffer appends to received_. With Content-Length 300 and 120 bytes buffered, exactly
    // 180 more are read, so received_ then holds the body alone. head is copied into the handler
    // because the caller's parsed head is a local.
    asio::async_read(socket_, asio::dynamic_buffer(received_),
                     asio::transfer_exactly(head.contentLength - received_.size()),
                     [self = shared_from_this(), head](const std::error_code& error, std::size_t) {
                         if (error) {
                             self->Close();
                         } else {
                             self->Answer(head, self->received_);
                         }
                     });
}

void AuthConnection::Answer(const RequestHead& head, const std::string& body) {
    const std::string answer = decide_(RequestCredential(head, body), peerAddress_);
    // The status is 200 whatever the decision; the body carries it.
    Send(BuildReply(HttpStatus::Ok, answer, head.method != "HEAD"));
}

void AuthConnection::Send(std::string reply) {
    // asio::buffer does not own its bytes, so the reply must stay in a member until the write
    // completes.
    reply_ = std::move(reply);
    asio::async_write(socket_, asio::buffer(reply_),
                      [self = shared_from_this()](const std::error_code& error, std::size_t) {
                          if (error) {
                              self->Close();
                              return;
                          }
                          std::error_code ignored;
                          self->socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
                          self->DrainUntilClosed();
                      });
}

void AuthConnection::DrainUntilClosed() {
    socket_.async_read_some(asio::buffer(chunk_),
                            [self = shared_from_this()](const std::error_code& error, std::size_t) {
                                if (error) {
                                    self->Close();
                                } else {
                                    self->DrainUntilClosed();
                                }
                            });
}

void AuthConnection::Close() {
    std::error_code ignored;
    // Close can run more than once, for instance after the timer closes and the pending read then
    // fails. The error overloads absorb the repeat.
    socket_.close(ignored);
    deadline_.cancel();
}

}  // namespace zentrana
