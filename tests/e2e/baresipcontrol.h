#pragma once

// The client side of baresip's TCP control interface (module ctrl_tcp): commands of its menu
// go out as JSON in netstrings, and the answers and the events (registration, call states)
// come back the same way.

#include <array>
#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zentrana::test {

// "5:hello," for "hello".
inline std::string Netstring(std::string_view payload) {
    return std::to_string(payload.size()) + ":" + std::string(payload) + ",";
}

// Takes the first whole netstring off the front of buffer; nothing while it is incomplete or
// when the buffer does not start with one.
inline std::optional<std::string> TakeNetstring(std::string& buffer) {
    const auto colon = buffer.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 9) {
        return std::nullopt;
    }
    const std::size_t length = std::stoul(buffer.substr(0, colon));
    if (buffer.size() < colon + 1 + length + 1) {
        return std::nullopt;
    }
    std::string payload = buffer.substr(colon + 1, length);
    buffer.erase(0, colon + 1 + length + 1);
    return payload;
}

class BaresipControl {
  public:
    using Json = nlohmann::json;

    // Connects to 127.0.0.1:port; throws std::system_error when nothing listens there.
    explicit BaresipControl(unsigned short port) : socket_(context_) {
        asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
        socket_.connect(endpoint);
        Read();
        thread_ = std::thread([this] { context_.run(); });
    }

    ~BaresipControl() {
        context_.stop();
        thread_.join();
    }

    BaresipControl(const BaresipControl&) = delete;
    BaresipControl& operator=(const BaresipControl&) = delete;

    // Runs a command of baresip's menu ("dial", "hold", "sndcode", ...) with its parameter;
    // the answer, or nothing when none came in time. Its "ok" says whether baresip did it.
    std::optional<Json> Command(const std::string& command, const std::string& parameter,
                                std::chrono::milliseconds timeout) {
        const std::string token = std::to_string(++tokens_);
        Json request{{"command", command}, {"token", token}};
        if (!parameter.empty()) {
            request["params"] = parameter;
        }
        Write(Netstring(request.dump()));
        std::unique_lock lock(mutex_);
        std::optional<Json> answer;
        arrived_.wait_for(lock, timeout, [&] {
            for (const auto& message : messages_) {
                if (message.value("response", false) && message.value("token", "") == token) {
                    answer = message;
                    return true;
                }
            }
            return false;
        });
        return answer;
    }

    // True when an event of that type ("REGISTER_OK", "CALL_ESTABLISHED", "CALL_CLOSED") has
    // come, now or within the timeout.
    bool WaitForEvent(const std::string& type, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] { return EventCame(type); });
    }

    // Every event so far, in arrival order.
    std::vector<Json> Events() const {
        std::lock_guard lock(mutex_);
        std::vector<Json> events;
        for (const auto& message : messages_) {
            if (message.value("event", false)) {
                events.push_back(message);
            }
        }
        return events;
    }

  private:
    bool EventCame(const std::string& type) const {
        for (const auto& message : messages_) {
            if (message.value("event", false) && message.value("type", "") == type) {
                return true;
            }
        }
        return false;
    }

    // The write runs on the reading thread, which owns the socket.
    void Write(std::string bytes) {
        std::promise<void> written;
        asio::post(context_, [this, &bytes, &written] {
            std::error_code ignored;
            asio::write(socket_, asio::buffer(bytes), ignored);
            written.set_value();
        });
        written.get_future().wait();
    }

    void Read() {
        socket_.async_read_some(asio::buffer(buffer_),
                                [this](const std::error_code& error, std::size_t size) {
                                    if (error) {
                                        return;
                                    }
                                    received_.append(buffer_.data(), size);
                                    Keep();
                                    Read();
                                });
    }

    // Moves every whole netstring of the received bytes into the messages.
    void Keep() {
        while (const auto payload = TakeNetstring(received_)) {
            Json message = Json::parse(*payload, nullptr, false);
            if (message.is_discarded()) {
                continue;
            }
            std::lock_guard lock(mutex_);
            messages_.push_back(std::move(message));
        }
        arrived_.notify_all();
    }

    asio::io_context context_;
    // Keeps the thread running for the writes after the peer has closed.
    asio::executor_work_guard<asio::io_context::executor_type> work_ =
        asio::make_work_guard(context_);
    asio::ip::tcp::socket socket_;
    std::array<char, 65536> buffer_{};
    std::string received_;
    std::thread thread_;
    int tokens_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Json> messages_;
};

}  // namespace zentrana::test
