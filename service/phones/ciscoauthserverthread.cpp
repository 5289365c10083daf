#include "service/phones/ciscoauthserverthread.h"

#include <httplib.h>

#include "service/host/qxlogging.h"
#include "service/phones/phonecredentials.h"

namespace zentrana {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(30);

// A user name from the network goes into a log line; keep it on one line.
std::string Printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

void Answer(PhoneCredentials& credentials, const httplib::Request& request,
            httplib::Response& response) {
    const std::string user = request.get_param_value("UserID");
    const std::string password = request.get_param_value("Password");
    if (credentials.IsKnown(user, password)) {
        response.set_content("AUTHORIZED", "text/plain");
        return;
    }
    WriteLog("CiscoAuthServerThread: Refused authentication request from " + request.remote_addr +
             " for user \"" + Printable(user) + "\"");
    response.set_content("UN-AUTHORIZED", "text/plain");
}

}  // namespace

TCiscoAuthServerThread::TCiscoAuthServerThread(int port)
    : lport_(port == 0 ? kDefaultAuthenticationPort : port) {}

std::shared_ptr<TCiscoAuthServerThread> TCiscoAuthServerThread::CreateIt(int port) {
    std::shared_ptr<TCiscoAuthServerThread> thread(new TCiscoAuthServerThread(port));
    std::thread([self = thread] { self->Execute(); }).detach();
    return thread;
}

void TCiscoAuthServerThread::SetStopped() {
    lstopped_.store(true, std::memory_order_release);
    wake_.notify_all();
}

void TCiscoAuthServerThread::Terminate() {
    lterminated_.store(true, std::memory_order_release);
    wake_.notify_all();
}

bool TCiscoAuthServerThread::WaitEnded(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, timeout, [this] { return ended(); });
}

void TCiscoAuthServerThread::WaitFor(const std::atomic<bool>& flag) {
    std::unique_lock lock(mutex_);
    while (!flag.load(std::memory_order_acquire) && !lterminated_.load(std::memory_order_acquire)) {
        wake_.wait_for(lock, kPollInterval);
    }
}

void TCiscoAuthServerThread::Execute() {
    PhoneCredentials credentials;
    httplib::Server server;
    server.set_keep_alive_max_count(1);  // one request per connection, as phones expect
    // Address reuse lets a restarted server take its port back at once; port sharing is left
    // off, so a port that another program listens on is refused rather than shared.
    server.set_socket_options([](int socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const auto handler = [&credentials](const httplib::Request& request,
                                        httplib::Response& response) {
        Answer(credentials, request, response);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);

    if (server.bind_to_port("0.0.0.0", lport_)) {
        std::thread listener([&server] { server.listen_after_bind(); });
        WaitFor(lstopped_);
        server.stop();
        listener.join();
        lfinished_.store(true, std::memory_order_release);
        WaitFor(lterminated_);
    } else {
        WriteLog("CiscoAuthServerThread: Unable to listen on port " + std::to_string(lport_));
    }
    {
        std::lock_guard lock(mutex_);
        lended_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

}  // namespace zentrana
