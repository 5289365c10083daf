#pragma once

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace zentrana::bench {

// How the registrar answers a REGISTER.
enum class RegistrarAnswer {
    // 200 OK with a lifetime of 3600 s.
    Grant,
    // 401 Unauthorized with a fresh nonce every time: as if the agent's password were wrong.
    Challenge,
};

// A SIP registrar on 127.0.0.1 that answers every REGISTER the same way, on a thread of its own,
// and keeps what it received for the figures.
class SipRegistrar {
  public:
    using Clock = std::chrono::steady_clock;
    // Arrival times are kept of this many REGISTERs from the first on, enough to show a back-off.
    static constexpr std::size_t kKeptArrivals = 32;

    explicit SipRegistrar(RegistrarAnswer answer);
    ~SipRegistrar();
    SipRegistrar(const SipRegistrar&) = delete;
    SipRegistrar& operator=(const SipRegistrar&) = delete;

    unsigned short Port() const { return socket_.local_endpoint().port(); }
    // REGISTER requests received so far.
    long long Registers() const { return registers_.load(); }
    // Datagrams received so far that are not a REGISTER: what the agent sent to its server's
    // address instead of to whoever asked.
    long long Others() const { return others_.load(); }
    // When the first kKeptArrivals REGISTERs arrived.
    std::vector<Clock::time_point> FirstArrivals() const;
    std::optional<Clock::time_point> LastArrival() const;

  private:
    void Receive();
    void Count(const std::string& message);
    void Answer(const std::string& message);
    std::string StatusLine() const;
    std::string FreshNonce();

    const RegistrarAnswer answer_;
    asio::io_context context_;
    asio::ip::udp::socket socket_;
    asio::ip::udp::endpoint peer_;
    std::array<char, 65536> buffer_{};
    std::mt19937_64 nonces_{std::random_device{}()};
    std::atomic<long long> registers_{0};
    std::atomic<long long> others_{0};
    mutable std::mutex arrivalsMutex_;
    std::vector<Clock::time_point> firstArrivals_;
    std::optional<Clock::time_point> lastArrival_;
    std::thread thread_;
};

}  // namespace zentrana::bench
