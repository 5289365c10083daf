#include "service/phones/ciscoauthserverthread.h"

#include "service/host/qxlogging.h"
#include "service/host/sourceloglimiter.h"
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

std::string Decide(PhoneCredentials& credentials, SourceLogLimiter& refusalLog,
                   const ClaimedCredential& claim, const std::string& peerAddress) {
    if (credentials.IsKnown(claim.user, claim.password)) {
        return "AUTHORIZED";
    }
    WriteLogFrom(refusalLog, peerAddress,
                 "CiscoAuthServerThread: Refused authentication request from " + peerAddress +
                     " for user \"" + Printable(claim.user) + "\"");
    return "UN-AUTHORIZED";
}

}  // namespace

TCiscoAuthServerThread::TCiscoAuthServerThread(int port, PhoneCredential defaultCredential)
    : lport_(port == 0 ? kDefaultAuthenticationPort : port),
      ldefaultcredential_(std::move(defaultCredential)) {}

std::shared_ptr<TCiscoAuthServerThread> TCiscoAuthServerThread::CreateIt(
    int port, PhoneCredential defaultCredential) {
    std::shared_ptr<TCiscoAuthServerThread> thread(
        new TCiscoAuthServerThread(port, std::move(defaultCredential)));
    thread->worker_ =
        std::jthread([raw = thread.get()](std::stop_token stop) { raw->Execute(stop); });
    return thread;
}

bool TCiscoAuthServerThread::WaitEnded(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, timeout, [this] { return ended(); });
}

bool TCiscoAuthServerThread::Serve(const std::stop_token& stop) {
    PhoneCredentials credentials(ldefaultcredential_);
    // A host guessing passwords must not flood the log.
    SourceLogLimiter refusalLog;
    AuthHttpServer server({kRequestReadTimeout, kMaxOpenConnections},
                          [&](const ClaimedCredential& claim, const std::string& peer) {
                              return Decide(credentials, refusalLog, claim, peer);
                          });
    if (!server.Listen(lport_)) {
        return false;
    }
    // The owner waits for this thread when it stops the server: wake the loop at once rather
    // than at the end of its period.
    const std::stop_callback wake(stop, [&server] { server.Interrupt(); });
    while (!stop.stop_requested()) {
        try {
            server.ServeFor(kPollInterval);
        } catch (const std::exception& error) {
            WriteLog(std::string("CiscoAuthServerThread: ") + error.what());
        }
    }
    server.StopListening();
    return true;
}

void TCiscoAuthServerThread::Execute(const std::stop_token& stop) {
    bool served = false;
    try {
        served = Serve(stop);
    } catch (const std::exception& error) {
        WriteLog(std::string("CiscoAuthServerThread: ") + error.what());
    }
    if (served) {
        lfinished_.store(true, std::memory_order_release);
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
