#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/sip/rtpreceiveqx.h"

namespace zentrana::test {

inline constexpr auto kPatience = std::chrono::seconds(5);

// A UDP port of the loopback address that nothing uses right now.
inline int FreeUdpPort() {
    asio::io_context context;
    asio::ip::udp::socket socket(
        context, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    return socket.local_endpoint().port();
}

// An event loop run by a thread of the test, as the service's main loop runs the agents.
class LoopThread {
  public:
    LoopThread() : thread_([this] { events_.run(); }) {}
    ~LoopThread() {
        guard_.reset();
        events_.stop();
    }
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;

    asio::io_context& events() { return events_; }

    // Runs work on the loop and returns once it is done.
    void Run(std::function<void()> work) {
        std::promise<void> done;
        asio::post(events_, [&] {
            work();
            done.set_value();
        });
        ASSERT_EQ(done.get_future().wait_for(kPatience), std::future_status::ready);
    }

  private:
    asio::io_context events_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_{events_.get_executor()};
    std::jthread thread_;
};

// The SIP server's side of a conversation: one UDP socket on the loopback address.
class UdpPeer {
  public:
    UdpPeer() : socket_(context_, {asio::ip::make_address_v4("127.0.0.1"), 0}) {}

    int port() const { return socket_.local_endpoint().port(); }

    void SendTo(int port, const std::string& text) {
        socket_.send_to(asio::buffer(text), {asio::ip::make_address_v4("127.0.0.1"),
                                             static_cast<unsigned short>(port)});
    }

    // The next datagram, or nullopt when none comes within the patience of the test.
    std::optional<std::string> Receive() { return ReceiveWithin(kPatience); }

    // The next datagram, or nullopt when none comes within wait.
    std::optional<std::string> ReceiveWithin(std::chrono::milliseconds wait) {
        pollfd wanted{socket_.native_handle(), POLLIN, 0};
        const int ready = ::poll(&wanted, 1, static_cast<int>(wait.count()));
        if (ready <= 0) {
            return std::nullopt;
        }
        std::vector<char> buffer(65536);
        asio::ip::udp::endpoint sender;
        const std::size_t length = socket_.receive_from(asio::buffer(buffer), sender);
        return std::string(buffer.data(), length);
    }

    // The next response: requests (REGISTER, a BYE of a call that another replaced) are what
    // the agent sends on its own.
    std::optional<std::string> ReceiveAnswer() {
        for (;;) {
            auto text = Receive();
            if (!text || text->rfind("SIP/2.0 ", 0) == 0) {
                return text;
            }
        }
    }

  private:
    asio::io_context context_;
    asio::ip::udp::socket socket_;
};

// The value of the first header line that starts with name + ": ", up to its CR.
inline std::string HeaderValue(const std::string& text, const std::string& name) {
    const std::string wanted = "\r\n" + name + ": ";
    const std::size_t start = text.find(wanted);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t value = start + wanted.size();
    return text.substr(value, text.find("\r\n", value) - value);
}

// The value of parameter name= inside a header value, up to the next ';', ',' or the end.
inline std::string ParameterValue(const std::string& header, const std::string& name) {
    const std::size_t start = header.find(name + "=");
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t value = start + name.size() + 1;
    return header.substr(value, header.find_first_of(";,", value) - value);
}

// Waits until condition holds; false when it does not within the patience of the test.
inline bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A relay that only remembers how it was made, what the agent told it and whether it was
// stopped; the test decides when the caller's media was last heard.
class FakeRelay : public TRTPReceiveQX {
  public:
    FakeRelay(CallerMedia media, int zoneid, LiveCall call, std::shared_ptr<TRTPReceiveQX> previous)
        : media_(std::move(media)),
          zoneid_(zoneid),
          call_(std::move(call)),
          previous_(std::move(previous)) {}

    void SetStopped() override { stopped_ = true; }
    bool stopped() const override { return stopped_; }
    bool finished() const override { return stopped_; }
    std::int64_t packetnum() const override { return 0; }
    std::int64_t dropped() const override { return 0; }
    bool ended() const override { return stopped_; }
    void SetSource(const CallerMedia& media) override {
        std::lock_guard lock(mutex_);
        sources_.push_back(media);
    }
    void PressKey(char key) override {
        std::lock_guard lock(mutex_);
        keys_ += key;
    }
    std::chrono::steady_clock::time_point lastmedia() const override {
        std::lock_guard lock(mutex_);
        return lastmedia_;
    }

    const CallerMedia& media() const { return media_; }
    int port() const { return media_.port; }
    int zoneid() const { return zoneid_; }
    const LiveCall& call() const { return call_; }
    const std::shared_ptr<TRTPReceiveQX>& previous() const { return previous_; }
    // Every SetSource so far, in order.
    std::vector<CallerMedia> sources() const {
        std::lock_guard lock(mutex_);
        return sources_;
    }
    // Every PressKey so far, in order.
    std::string keys() const {
        std::lock_guard lock(mutex_);
        return keys_;
    }
    void SetLastMedia(std::chrono::steady_clock::time_point when) {
        std::lock_guard lock(mutex_);
        lastmedia_ = when;
    }

  private:
    const CallerMedia media_;
    int zoneid_;
    LiveCall call_;
    std::shared_ptr<TRTPReceiveQX> previous_;
    std::atomic<bool> stopped_{false};
    mutable std::mutex mutex_;
    std::vector<CallerMedia> sources_;
    std::string keys_;
    std::chrono::steady_clock::time_point lastmedia_ = std::chrono::steady_clock::now();
};

// Every relay a factory made, in order.
class FakeRelays {
  public:
    std::shared_ptr<TRTPReceiveQX> Create(const CallerMedia& media, int zoneid,
                                          const LiveCall& call,
                                          std::shared_ptr<TRTPReceiveQX> previous) {
        auto relay = std::make_shared<FakeRelay>(media, zoneid, call, std::move(previous));
        std::lock_guard lock(mutex_);
        made_.push_back(relay);
        return relay;
    }
    std::vector<std::shared_ptr<FakeRelay>> Made() const {
        std::lock_guard lock(mutex_);
        return made_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeRelay>> made_;
};

}  // namespace zentrana::test
