#include "service/appserver/torvaneappserver.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "service/appserver/appclientrec.h"
#include "service/host/globals.h"
#include "service/host/logthrottle.h"
#include "service/host/peeraccount.h"
#include "service/host/qxlogging.h"
#include "service/host/sourceloglimiter.h"
#include "service/protocol/codepage.h"
#include "service/protocol/consolerefusal.h"
#include "service/protocol/envelope.h"
#include "service/protocol/framing.h"
#include "service/protocol/logmasking.h"

namespace zentrana {

namespace {
constexpr std::size_t kMaxPeerIpLength = 20;
constexpr auto kDisconnectDelay = std::chrono::milliseconds(50);
// How long a refused console has to read its welcome and hang up before it is cut off.
constexpr auto kRefusalLinger = std::chrono::milliseconds(1000);
constexpr const char* kDefaultConsoleGroup = "zentrana";

// A request that could be read but not carried out: a missing element or a value that is not
// what the command needs. Answered, so a console never waits for its time-out.
constexpr int kInvalidRequestCode = -1000;

// The object or command name of a request, or an empty text when the request has no such child.
std::string NameOrEmpty(const QxRequest& request, std::size_t child) {
    return request.ChildCount() > child ? request.Attribute(child, 0) : std::string();
}

std::string PeerAddress(const asio::ip::tcp::socket& socket) {
    asio::error_code error;
    const auto peer = socket.remote_endpoint(error);
    return error ? std::string("unknown") : peer.address().to_string();
}

std::optional<uid_t> PeerUid(asio::ip::tcp::socket& socket) {
    const auto ends = EndpointsOf(socket.native_handle());
    return ends ? LocalPeerUid(*ends) : std::nullopt;
}

// Closing with the console's bytes unread would reset the connection and could discard the
// welcome before the console reads it: the console hangs up first, or the wait ends.
void SendAndHangUp(TAppClientRec& rec, std::string_view frame) {
    try {
        rec.Write(frame);
    } catch (const std::exception&) {
        return;
    }
    const int fd = rec.socket.native_handle();
    ::shutdown(fd, SHUT_WR);
    std::array<char, 512> ignored{};
    const auto deadline = std::chrono::steady_clock::now() + kRefusalLinger;
    for (auto left = kRefusalLinger; left.count() > 0;
         left = std::chrono::duration_cast<std::chrono::milliseconds>(
             deadline - std::chrono::steady_clock::now())) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0 ||
            ::read(fd, ignored.data(), ignored.size()) <= 0) {
            return;
        }
    }
}
}  // namespace

// State that the connection threads share with the server, which outlives them.
struct TTorvaneAppServer::Shared {
    Shared(const CommandRouter& router, NotificationQueue& queue, ConsoleAccess access)
        : router(router), queue(queue), access(std::move(access)) {}

    // True when the account that opened the connection may use the console; tells it otherwise.
    bool AdmitAccount(TAppClientRec& rec);
    bool ServerConnect(const std::shared_ptr<TAppClientRec>& rec);
    bool ServerExecute(TAppClientRec& rec);
    void ServerDisconnect(const std::shared_ptr<TAppClientRec>& rec);
    void HandleRequest(TAppClientRec& rec, const std::string& bytes);

    const CommandRouter& router;
    NotificationQueue& queue;
    const ConsoleAccess access;

    std::mutex refusalsLock;
    LogThrottle refusalLog;  // one line per account and minute

    mutable std::mutex clientsLock;
    std::vector<std::shared_ptr<TAppClientRec>> Clients;

    // Guards connections, threads and ended.
    std::mutex connectionsLock;
    std::set<std::shared_ptr<TAppClientRec>> connections;  // open ones, for the cap
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, std::jthread> threads;
    std::vector<std::uint64_t> ended;  // threads that have finished and wait to be joined
    std::atomic<bool> closing{false};

    // What a remote host can make us log by connecting or sending bad frames.
    SourceLogLimiter connectionLog;
};

TTorvaneAppServer::TTorvaneAppServer(const CommandRouter& router, NotificationQueue& queue)
    : TTorvaneAppServer(
          router, queue,
          ConsoleAccess(::geteuid(), kDefaultConsoleGroup, SystemAccountDirectory())) {}

TTorvaneAppServer::TTorvaneAppServer(const CommandRouter& router, NotificationQueue& queue,
                                     ConsoleAccess access)
    : shared_(std::make_unique<Shared>(router, queue, std::move(access))) {}

TTorvaneAppServer::~TTorvaneAppServer() {
    shared_->closing = true;
    if (listener_) {
        listener_->Interrupt();
    }
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    StopConnections();
}

// Each thread's stop request shuts its socket down, which ends a blocking read.
void TTorvaneAppServer::StopConnections() {
    std::map<std::uint64_t, std::jthread> threads;
    {
        std::lock_guard lock(shared_->connectionsLock);
        threads.swap(shared_->threads);
        shared_->ended.clear();
    }
    for (auto& [id, thread] : threads) {
        thread.request_stop();
    }
    threads.clear();
}

void TTorvaneAppServer::ReapEndedConnections() {
    std::vector<std::jthread> ended;
    {
        std::lock_guard lock(shared_->connectionsLock);
        for (const std::uint64_t id : shared_->ended) {
            const auto found = shared_->threads.find(id);
            if (found != shared_->threads.end()) {
                ended.push_back(std::move(found->second));
                shared_->threads.erase(found);
            }
        }
        shared_->ended.clear();
    }
}

bool TTorvaneAppServer::AddConnection(std::shared_ptr<TAppClientRec> rec) {
    std::lock_guard lock(shared_->connectionsLock);
    if (shared_->connections.size() >= kMaxConsoleConnections) {
        return false;
    }
    shared_->connections.insert(rec);
    const std::uint64_t id = shared_->nextId++;
    // The thread cannot report its end before it is listed: that takes the lock held here.
    shared_->threads.emplace(id, std::jthread([shared = shared_.get(), rec = std::move(rec),
                                               id](std::stop_token stop) mutable {
                                 ServeConnection(*shared, std::move(rec), id, stop);
                             }));
    return true;
}

void TTorvaneAppServer::InitServer(std::unique_ptr<ConsoleListener> listener) {
    listener_ = std::move(listener);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

unsigned short TTorvaneAppServer::Port() const {
    return listener_ ? listener_->Port() : 0;
}

void TTorvaneAppServer::AcceptLoop() {
    while (!shared_->closing) {
        asio::ip::tcp::socket socket(listener_->Context());
        asio::error_code error;
        listener_->Acceptor().accept(socket, error);
        if (error) {
            if (shared_->closing) {
                return;
            }
            // Out of descriptors or a connection reset before accept: try again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        ReapEndedConnections();
        auto rec = std::make_shared<TAppClientRec>(std::move(socket));
        if (!AddConnection(rec)) {
            const std::string address = PeerAddress(rec->socket);
            WriteLogFrom(shared_->connectionLog, address,
                         "Closing connection from " + address + ": " +
                             std::to_string(kMaxConsoleConnections) +
                             " console connections are open already");
            rec->socket.close(error);
        }
    }
}

void TTorvaneAppServer::ServeConnection(Shared& shared, std::shared_ptr<TAppClientRec> rec,
                                        std::uint64_t id, const std::stop_token& stop) {
    {
        const std::stop_callback wake(stop, [&rec] { rec->Shutdown(); });
        if (shared.ServerConnect(rec)) {
            while (!stop.stop_requested() && !shared.closing && shared.ServerExecute(*rec)) {
            }
            shared.ServerDisconnect(rec);
        }
    }
    asio::error_code ignored;
    rec->socket.close(ignored);
    std::lock_guard lock(shared.connectionsLock);
    shared.connections.erase(rec);
    shared.ended.push_back(id);
}

bool TTorvaneAppServer::Shared::ServerConnect(const std::shared_ptr<TAppClientRec>& rec) {
    const std::string address = PeerAddress(rec->socket);
    if (address != "127.0.0.1") {
        WriteLogFrom(connectionLog, address,
                     "Unauthorized client.  Client is not on local machine. Client is at " +
                         address + ". Disconnecting client");
        return false;
    }
    if (!AdmitAccount(*rec)) {
        return false;
    }
    rec->peerip = address.substr(0, kMaxPeerIpLength);
    rec->connecttime = std::chrono::system_clock::now();
    rec->lastactivity = rec->connecttime;
    rec->clientstate = TAppClientRec::kWelcomePending;
    rec->session = std::make_unique<CommandSession>(router);

    // Every open console follows the service: a zentranactl run beside the console must not
    // leave the console's lists stale.
    std::lock_guard lock(clientsLock);
    Clients.push_back(rec);
    return true;
}

bool TTorvaneAppServer::Shared::AdmitAccount(TAppClientRec& rec) {
    const std::optional<uid_t> uid = PeerUid(rec.socket);
    if (uid && access.Allows(*uid)) {
        return true;
    }
    const std::string account = uid ? access.AccountName(*uid) : std::string("unknown");
    bool log = false;
    {
        std::lock_guard lock(refusalsLock);
        log = refusalLog.Allow(account, LogThrottle::Clock::now());
    }
    if (log) {
        WriteLog("Refused console connection of account " + account +
                 ": it is not root, the service's account or in the console group");
    }
    SendAndHangUp(rec, RefusedWelcome(account));
    return false;
}

bool TTorvaneAppServer::Shared::ServerExecute(TAppClientRec& rec) {
    if (rec.clientstate == TAppClientRec::kWelcomePending) {
        try {
            rec.Write(kWelcome);
        } catch (const std::exception&) {
            return false;
        }
        rec.clientstate = TAppClientRec::kReady;
        return true;
    }
    FrameRead frame = ReadFrame(rec.socket);
    if (frame.status == FrameStatus::BadLength) {
        WriteLogFrom(connectionLog, rec.peerip,
                     "Closing connection from " + rec.peerip + ": frame length " +
                         std::to_string(frame.length) + " is out of range");
        return false;
    }
    if (frame.status != FrameStatus::Ok) {
        return false;
    }
    rec.lastactivity = std::chrono::system_clock::now();
    HandleRequest(rec, frame.payload);
    return true;
}

void TTorvaneAppServer::Shared::HandleRequest(TAppClientRec& rec, const std::string& bytes) {
    const std::string text = Win1252ToUtf8(bytes);
    std::unique_ptr<QxRequest> request;
    try {
        request = std::make_unique<QxRequest>(text);
    } catch (const std::exception& error) {
        // Not XML: there are no object and command names to answer with.
        WriteLog("Error parsing XML from client: " + WithoutPasswords(text) + " : " + error.what());
        return;
    }
    if (!request->IsClientRequest()) {
        return;
    }
    std::string body;
    try {
        if (request->ChildCount() < 2) {
            WriteLog("Unexpected XML response from server. Node count less than 2." +
                     WithoutPasswords(text));
            throw RequestError("an object and a command are needed");
        }
        rec.session->Handle(*request, body);
        if (body.empty()) {
            body = kStatusOk;
        }
    } catch (const std::exception& error) {
        WriteLog("Error parsing XML from client: " + WithoutPasswords(text) + " : " + error.what());
        body = StatusError(kInvalidRequestCode, std::string("Invalid request: ") + error.what());
    }
    try {
        rec.Write(BuildReply(NameOrEmpty(*request, 0), NameOrEmpty(*request, 1), body));
    } catch (const std::exception&) {
        // The console went away; its connection loop ends at the next read.
    }
}

void TTorvaneAppServer::Shared::ServerDisconnect(const std::shared_ptr<TAppClientRec>& rec) {
    std::this_thread::sleep_for(kDisconnectDelay);
    {
        std::lock_guard lock(clientsLock);
        std::erase(Clients, rec);
    }
    rec->session.reset();
}

void TTorvaneAppServer::SendClientNotification(std::string xml) {
    shared_->queue.Append(std::move(xml));
}

void TTorvaneAppServer::SendQueuedNotifications() {
    for (const std::string& text : shared_->queue.TakeNewestFirst()) {
        if (IsServiceStopping()) {
            continue;  // drained without sending during shutdown
        }
        WriteLog("Sending notification to front end: " + text);
        std::lock_guard lock(shared_->clientsLock);
        for (const auto& rec : shared_->Clients) {
            try {
                rec->Write(text);
            } catch (const std::exception&) {
                // A console that went away must not keep the others from their notification.
            }
        }
    }
}

std::size_t TTorvaneAppServer::NotificationClientCount() const {
    std::lock_guard lock(shared_->clientsLock);
    return shared_->Clients.size();
}

}  // namespace zentrana
