#include "service/phones/phonecommandloop.h"

#include <asio/executor_work_guard.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

// Connects never block the loop, so one thread serves any page; more threads measured slower,
// contending for the loop and for the processors that carry the connections.
constexpr unsigned kLoopThreads = 1;

void RunLoop(asio::io_context& context) {
    for (;;) {
        try {
            context.run();
            return;
        } catch (const std::exception& error) {
            WriteLog(std::string("Cisco Phone Connections Error: ") + error.what());
        }
    }
}

// Owns the loop's threads; they run until the loop is stopped and its last command is over.
class PhoneCommandLoop {
  public:
    PhoneCommandLoop() : work_(asio::make_work_guard(context_)) {
        for (unsigned i = 0; i < kLoopThreads; ++i) {
            threads_.emplace_back([this] { RunLoop(context_); });
        }
    }

    ~PhoneCommandLoop() { Stop(); }

    PhoneCommandLoop(const PhoneCommandLoop&) = delete;
    PhoneCommandLoop& operator=(const PhoneCommandLoop&) = delete;

    asio::io_context& context() { return context_; }

    // Without the work guard the threads return once no command is pending.
    void Stop() {
        work_.reset();
        threads_.clear();
    }

  private:
    asio::io_context context_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    std::vector<std::jthread> threads_;
};

PhoneCommandLoop& Loop() {
    static PhoneCommandLoop loop;
    return loop;
}

}  // namespace

asio::io_context& PhoneCommandContext() {
    return Loop().context();
}

void StopPhoneCommandLoop() {
    Loop().Stop();
}

}  // namespace zentrana
