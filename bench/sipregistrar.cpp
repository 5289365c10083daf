#include "bench/sipregistrar.h"

#include <cinttypes>
#include <cstdio>
#include <system_error>

namespace zentrana::bench {

namespace {

// The line of a message that starts with name, with its line break; empty when there is none.
std::string HeaderLine(const std::string& message, const std::string& name) {
    const auto start = message.find("\r\n" + name);
    if (start == std::string::npos) {
        return {};
    }
    const auto end = message.find("\r\n", start + 2);
    return message.substr(start + 2, end == std::string::npos ? std::string::npos : end - start);
}

bool IsRegister(const std::string& message) {
    return message.rfind("REGISTER ", 0) == 0;
}

}  // namespace

SipRegistrar::SipRegistrar(RegistrarAnswer answer)
    : answer_(answer),
      socket_(context_, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {
    firstArrivals_.reserve(kKeptArrivals);
    Receive();
    thread_ = std::thread([this] { context_.run(); });
}

SipRegistrar::~SipRegistrar() {
    context_.stop();
    thread_.join();
}

std::vector<SipRegistrar::Clock::time_point> SipRegistrar::FirstArrivals() const {
    std::lock_guard lock(arrivalsMutex_);
    return firstArrivals_;
}

std::optional<SipRegistrar::Clock::time_point> SipRegistrar::LastArrival() const {
    std::lock_guard lock(arrivalsMutex_);
    return lastArrival_;
}

void SipRegistrar::Receive() {
    socket_.async_receive_from(asio::buffer(buffer_), peer_,
                               [this](const std::error_code& error, std::size_t size) {
                                   if (error) {
                                       return;
                                   }
                                   const std::string message(buffer_.data(), size);
                                   Count(message);
                                   if (IsRegister(message)) {
                                       Answer(message);
                                   }
                                   Receive();
                               });
}

void SipRegistrar::Count(const std::string& message) {
    if (!IsRegister(message)) {
        ++others_;
        return;
    }
    const auto now = Clock::now();
    ++registers_;
    std::lock_guard lock(arrivalsMutex_);
    if (firstArrivals_.size() < kKeptArrivals) {
        firstArrivals_.push_back(now);
    }
    lastArrival_ = now;
}

void SipRegistrar::Answer(const std::string& message) {
    std::string answer = StatusLine() + HeaderLine(message, "Via:") + HeaderLine(message, "From:") +
                         HeaderLine(message, "To:") + HeaderLine(message, "Call-ID:") +
                         HeaderLine(message, "CSeq:");
    if (answer_ == RegistrarAnswer::Grant) {
        answer += "Contact: <sip:bench@127.0.0.1>;expires=3600\r\n";
    } else {
        answer += "WWW-Authenticate: Digest realm=\"bench\", nonce=\"" + FreshNonce() +
                  "\", algorithm=MD5\r\n";
    }
    answer += "Content-Length: 0\r\n\r\n";
    std::error_code ignored;
    socket_.send_to(asio::buffer(answer), peer_, 0, ignored);
}

std::string SipRegistrar::StatusLine() const {
    return answer_ == RegistrarAnswer::Grant ? "SIP/2.0 200 OK\r\n"
                                             : "SIP/2.0 401 Unauthorized\r\n";
}

std::string SipRegistrar::FreshNonce() {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, static_cast<std::uint64_t>(nonces_()));
    return text;
}

}  // namespace zentrana::bench
