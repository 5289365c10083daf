#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace zentrana::bench {

// A UDP socket on a loopback address of its own that sends datagrams as fast as the kernel
// takes them, and counts on a thread of its own every datagram that comes back to it.
class FloodSocket {
  public:
    // Binds to address on a port the kernel chooses. Throws std::runtime_error.
    explicit FloodSocket(const std::string& address);
    ~FloodSocket();
    FloodSocket(const FloodSocket&) = delete;
    FloodSocket& operator=(const FloodSocket&) = delete;

    unsigned short Port() const { return port_; }
    // False when the kernel refused the datagram.
    bool SendTo(const std::string& datagram, const std::string& address, unsigned short port);
    long long Answers() const { return answers_.load(); }

  private:
    void CountAnswers();

    int fd_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<long long> answers_{0};
    std::thread counter_;
};

}  // namespace zentrana::bench
