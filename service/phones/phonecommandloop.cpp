#include "service/phones/phonecommandloop.h"

#include <asio/executor_work_guard.hpp>
#include <thread>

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

struct PhoneCommandLoop {
    PhoneCommandLoop() : work(asio::make_work_guard(context)) {
        for (unsigned i = 0; i < kLoopThreads; ++i) {
            std::thread([this] { RunLoop(context); }).detach();
        }
    }

    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work;
};

}  // namespace

asio::io_context& PhoneCommandContext() {
    // Never destroyed: detached page threads may still create commands during process exit.
    static auto* loop = new PhoneCommandLoop();
    return loop->context;
}

}  // namespace zentrana
