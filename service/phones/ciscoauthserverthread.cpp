#include "service/phones/ciscoauthserverthread.h"

#include "service/host/qxlogging.h"
#include "service/phones/authhttpserver.h"
#include "service/phones/phonecredentials.h"

namespace zentrana {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(30);

// A phone sends its whole request at once and gives up quickly itself; a connection that has
// not delivered a request by then is idle and only holds a descriptor.
constexpr auto kRequestReadTimeout = std::chrono::milliseconds(1500);
// Far more phones than ask at once; the cap keeps a flood of connections within the
// descriptors that pages need too.
constexpr std::size_t kMaxOpenConnections = 1024;

// A user name from the network goes into a log line; keep it on one line.
std::string Printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

std::string Decide(PhoneCredentials& credentials, const ClaimedCredential& claim,
                   const std::string& peerAddress) {
    if (credentials.IsKnown(claim.user, claim.password)) {
        return "AUTHORIZED";
    }
    WriteLog("CiscoAuthServerThread: Refused authentication request from " + peerAddress +
             " for user \"" + Printable(claim.user) + "\"");
    return "UN-AUTHORIZED";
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

bool TCiscoAuthServerThread::StopRequested() const {
    return lstopped_.load(std::memory_order_acquire) ||
           lterminated_.load(std::memory_order_acquire);
}

bool TCiscoAuthServerThread::Serve() {
    PhoneCredentials credentials;
    AuthHttpServer server({kRequestReadTimeout, kMaxOpenConnections},
                          [&credentials](const ClaimedCredential& claim, const std::string& peer) {
                              return Decide(credentials, claim, peer);
                          });
    if (!server.Listen(lport_)) {
        return false;
    }
    while (!StopRequested()) {
        try {
            server.ServeFor(kPollInterval);
        } catch (const std::exception& error) {
            WriteLog(std::string("CiscoAuthServerThread: ") + error.what());
        }
    }
    server.StopListening();
    return true;
}

void TCiscoAuthServerThread::Execute() {
    bool served = false;
    try {
        served = Serve();
    } catch (const std::exception& error) {
        WriteLog(std::string("CiscoAuthServerThread: ") + error.what());
    }
    if (served) {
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
