#pragma once

// Stand-ins for Cisco phones in tests and benchmarks: HTTP listeners on loopback addresses that
// record every request byte for byte (and may answer it), phones that cannot be reached, and a
// multicast receiver on the loopback interface. Header-only, so that any test program or
// benchmark can use it.

#include <array>
#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/multicast.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zentrana::test {

using FakeClock = std::chrono::steady_clock;

// "127.0.1.1" for 0, then on through 127.0.1.250, 127.0.2.1 ...: up to 250 phones per third
// number, none on .0 or .255.
inline std::string FakePhoneAddress(int index) {
    return "127.0." + std::to_string(1 + index / 250) + "." + std::to_string(1 + index % 250);
}

// One request as a phone received it: everything the peer sent until the request was whole (its
// headers and the body that Content-Length announces) or the peer closed.
struct PhoneRequest {
    std::string phone;
    std::string bytes;
    // When the request was whole or the peer closed the connection.
    FakeClock::time_point arrived;
    // Order in which the connections were accepted, over all phones.
    std::uint64_t accepted = 0;
};

// Phones on loopback addresses, all on one port. Each phone handles its connections one after
// another; a few threads serve all phones, so that a thousand of them keep up with a page.
class FakePhones {
  public:
    // Port 0: the first listener takes a free port and the others share it.
    explicit FakePhones(unsigned short port = 0, unsigned threads = 2) : port_(port) {
        for (unsigned i = 0; i < std::max(threads, 1u); ++i) {
            threads_.emplace_back([this] { context_.run(); });
        }
    }

    ~FakePhones() {
        work_.reset();
        context_.stop();
        for (auto& thread : threads_) {
            thread.join();
        }
    }

    FakePhones(const FakePhones&) = delete;
    FakePhones& operator=(const FakePhones&) = delete;

    unsigned short Port() const {
        std::lock_guard lock(mutex_);
        return port_;
    }

    // A phone that accepts every connection and records what it carried. Throws when the
    // address and port cannot be taken.
    void Listen(const std::string& address) {
        auto acceptor = OpenListener(address, asio::socket_base::max_listen_connections);
        asio::post(context_, [this, acceptor, address] { Accept(acceptor, address); });
    }

    // A phone that records each request like Listen and then writes reply and closes; a phone
    // that only listens keeps the connection open and silent until the peer closes.
    void ListenAnswering(const std::string& address, std::string reply) {
        {
            std::lock_guard lock(mutex_);
            replies_[address] = std::move(reply);
        }
        Listen(address);
    }

    // A phone whose connections time out: its accept queue is full and never drained, so the
    // kernel drops further connection requests without an answer.
    void Blackhole(const std::string& address) {
        auto acceptor = OpenListener(address, 0);
        auto filler = std::make_shared<asio::ip::tcp::socket>(context_);
        filler->connect(acceptor->local_endpoint());
        std::lock_guard lock(mutex_);
        fillers_.push_back(filler);
    }

    // In the order the connections were accepted, which is the order the peers connected in.
    std::vector<PhoneRequest> Requests() const {
        std::vector<PhoneRequest> requests;
        {
            std::lock_guard lock(mutex_);
            requests = requests_;
        }
        std::sort(requests.begin(), requests.end(),
                  [](const auto& a, const auto& b) { return a.accepted < b.accepted; });
        return requests;
    }

    // The requests one phone received, in arrival order.
    std::vector<std::string> RequestsTo(const std::string& address) const {
        std::vector<std::string> bytes;
        for (const auto& request : Requests()) {
            if (request.phone == address) {
                bytes.push_back(request.bytes);
            }
        }
        return bytes;
    }

    // True when at least count requests arrived within the timeout.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
    }

    // Forgets the requests received so far.
    void Clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

  private:
    using Acceptor = std::shared_ptr<asio::ip::tcp::acceptor>;

    struct Connection {
        explicit Connection(asio::io_context& context) : socket(context) {}
        asio::ip::tcp::socket socket;
        std::array<char, 4096> buffer{};
        std::string received;
        std::uint64_t accepted = 0;
        bool recorded = false;
    };

    // Headers and the body that Content-Length announces have arrived.
    static bool WholeRequest(std::string_view bytes) {
        const auto headerEnd = bytes.find("\r\n\r\n");
        if (headerEnd == std::string_view::npos) {
            return false;
        }
        constexpr std::string_view kLength = "\r\nContent-Length: ";
        const auto length = bytes.substr(0, headerEnd + 2).find(kLength);
        if (length == std::string_view::npos) {
            return true;
        }
        const std::size_t bodySize =
            std::strtoul(bytes.data() + length + kLength.size(), nullptr, 10);
        return bytes.size() >= headerEnd + 4 + bodySize;
    }

    std::string ReplyOf(const std::string& address) const {
        std::lock_guard lock(mutex_);
        const auto found = replies_.find(address);
        return found == replies_.end() ? std::string() : found->second;
    }

    void Reply(const std::shared_ptr<Connection>& connection, const std::string& address) {
        auto reply = std::make_shared<std::string>(ReplyOf(address));
        if (reply->empty()) {
            Read(connection, address);
            return;
        }
        asio::async_write(connection->socket, asio::buffer(*reply),
                          [connection, reply](const std::error_code&, std::size_t) {
                              std::error_code ignored;
                              connection->socket.shutdown(asio::ip::tcp::socket::shutdown_both,
                                                          ignored);
                              connection->socket.close(ignored);
                          });
    }

    Acceptor OpenListener(const std::string& address, int backlog) {
        auto acceptor = std::make_shared<asio::ip::tcp::acceptor>(context_);
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), Port());
        acceptor->open(endpoint.protocol());
        acceptor->set_option(asio::ip::tcp::acceptor::reuse_address(true));
        acceptor->bind(endpoint);
        acceptor->listen(backlog);
        std::lock_guard lock(mutex_);
        if (port_ == 0) {
            port_ = acceptor->local_endpoint().port();
        }
        acceptors_.push_back(acceptor);
        return acceptor;
    }

    void Accept(const Acceptor& acceptor, const std::string& address) {
        auto connection = std::make_shared<Connection>(context_);
        acceptor->async_accept(connection->socket,
                               [this, acceptor, address, connection](const std::error_code& error) {
                                   if (error) {
                                       return;
                                   }
                                   connection->accepted = ++acceptedCount_;
                                   Read(connection, address);
                                   Accept(acceptor, address);
                               });
    }

    void Read(const std::shared_ptr<Connection>& connection, const std::string& address) {
        connection->socket.async_read_some(
            asio::buffer(connection->buffer),
            [this, connection, address](const std::error_code& error, std::size_t size) {
                if (connection->recorded) {
                    if (!error) {
                        Read(connection, address);
                    }
                    return;
                }
                connection->received.append(connection->buffer.data(), size);
                if (!error && !WholeRequest(connection->received)) {
                    Read(connection, address);
                    return;
                }
                connection->recorded = true;
                Record(address, std::move(connection->received), connection->accepted);
                if (!error) {
                    Reply(connection, address);
                }
            });
    }

    void Record(const std::string& address, std::string bytes, std::uint64_t accepted) {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({address, std::move(bytes), FakeClock::now(), accepted});
        }
        arrived_.notify_all();
    }

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_ =
        asio::make_work_guard(context_);
    std::vector<std::thread> threads_;
    std::atomic<std::uint64_t> acceptedCount_{0};

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    unsigned short port_;
    std::vector<Acceptor> acceptors_;
    std::vector<std::shared_ptr<asio::ip::tcp::socket>> fillers_;
    std::vector<PhoneRequest> requests_;
    std::map<std::string, std::string> replies_;
};

// One datagram as the receiver got it.
struct Datagram {
    unsigned short port = 0;
    std::string bytes;
    FakeClock::time_point arrived;
};

// A member of a multicast group on the loopback interface that records the RTP stream (port)
// and its RTCP packets (port + 1) in arrival order. Needs multicast on the loopback interface;
// the constructor throws std::system_error when the group cannot be joined there.
class MulticastReceiver {
  public:
    MulticastReceiver(const std::string& group, unsigned short port)
        : rtp_(Join(group, port)), rtcp_(Join(group, port + 1)) {
        Receive(*rtp_, port);
        Receive(*rtcp_, port + 1);
        thread_ = std::thread([this] { context_.run(); });
    }

    ~MulticastReceiver() {
        context_.stop();
        thread_.join();
    }

    MulticastReceiver(const MulticastReceiver&) = delete;
    MulticastReceiver& operator=(const MulticastReceiver&) = delete;

    std::vector<Datagram> Datagrams() const {
        std::lock_guard lock(mutex_);
        return datagrams_;
    }

    // True when a datagram that satisfies the predicate arrived within the timeout.
    bool WaitFor(const std::function<bool(const Datagram&)>& wanted,
                 std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] {
            for (const auto& datagram : datagrams_) {
                if (wanted(datagram)) {
                    return true;
                }
            }
            return false;
        });
    }

  private:
    using Socket = std::unique_ptr<asio::ip::udp::socket>;

    Socket Join(const std::string& group, unsigned short port) {
        const auto groupAddress = asio::ip::make_address_v4(group);
        auto socket = std::make_unique<asio::ip::udp::socket>(context_);
        socket->open(asio::ip::udp::v4());
        socket->set_option(asio::ip::udp::socket::reuse_address(true));
        socket->bind({groupAddress, port});
        socket->set_option(
            asio::ip::multicast::join_group(groupAddress, asio::ip::make_address_v4("127.0.0.1")));
        return socket;
    }

    void Receive(asio::ip::udp::socket& socket, unsigned short port) {
        socket.async_receive(
            asio::buffer(buffer_[port % 2]),
            [this, &socket, port](const std::error_code& error, std::size_t size) {
                if (error) {
                    return;
                }
                {
                    std::lock_guard lock(mutex_);
                    datagrams_.push_back(
                        {port, std::string(buffer_[port % 2].data(), size), FakeClock::now()});
                }
                arrived_.notify_all();
                Receive(socket, port);
            });
    }

    asio::io_context context_;
    Socket rtp_;
    Socket rtcp_;
    std::array<std::array<char, 65536>, 2> buffer_{};
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Datagram> datagrams_;
};

}  // namespace zentrana::test
