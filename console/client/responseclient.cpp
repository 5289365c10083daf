/*
 * Keeps one TCP connection to the service alive from a reader thread and sends framed commands on
 * it from the caller's thread. Run reconnects whenever no socket is open; otherwise it reads one
 * length-prefixed frame at a time, converts it from Windows-1252 and hands it to Classify.
 * Classify turns the greeting into flags and queues replies and notifications in qxlist_.
 * connectionMutex_ serializes opening, closing and sending: a failed send only shuts the socket
 * down, and the reader's failing read then closes it. RequestReconnect cuts the reader's pause
 * short through a condition variable.
 */
#include "console/client/responseclient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <pugixml.hpp>

#include "console/client/replyreader.h"
#include "service/protocol/codepage.h"
#include "service/protocol/consolerefusal.h"
#include "service/protocol/framing.h"
#include "service/protocol/logmasking.h"

namespace zentrana::console {

namespace {

using std::chrono::milliseconds;

// How long one wait for data lasts before the reader looks at its stop and reconnect requests.
constexpr milliseconds kReadPoll{50};
// Pause between connection attempts while the service is not there: about 500 ms in all.
constexpr milliseconds kRetryPause{480};
// Pause after every pass that found no open connection, whether the attempt just made failed or
// succeeded.
constexpr milliseconds kPassPause{20};
// A send that cannot get its bytes out in this time counts as failed.
constexpr int kSendTimeoutSeconds = 5;
// Upper bound on one recv, so the buffer grows by at most 64 KiB per read.
constexpr std::size_t kReadChunk = 64 * 1024;

// Takes a dotted IPv4 literal as is; otherwise the name is resolved for IPv4 only and the first
// address returned is used.
bool ResolveIpv4(const std::string& host, in_addr& address) {
    if (::inet_pton(AF_INET, host.c_str(), &address) == 1) {
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

int OpenConnection(const std::string& host, unsigned short port) {
    sockaddr_in service{};
    service.sin_family = AF_INET;
    service.sin_port = htons(port);
    if (!ResolveIpv4(host, service.sin_addr)) {
        return -1;
    }
    // Blocking connect. SOCK_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&service), sizeof service) != 0) {
        ::close(fd);
        return -1;
    }
    // With SO_SNDTIMEO, a send blocked longer than kSendTimeoutSeconds returns an error, which
    // SendAll reports as false.
    const timeval sendTimeout{kSendTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    return fd;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns writing to a closed peer into an EPIPE error instead of a SIGPIPE. A
        // partial send loops on the remaining bytes.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// True when data (or the end of the connection) waits to be read.
bool WaitReadable(int fd, milliseconds timeout) {
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, static_cast<int>(timeout.count())) > 0;
}

// Reads exactly count bytes; false when the connection ends or breaks, or a stop is requested.
bool ReadExactly(int fd, std::size_t count, std::stop_token stop, std::string& bytes) {
    bytes.clear();
    while (bytes.size() < count) {
        if (stop.stop_requested()) {
            return false;
        }
        if (!WaitReadable(fd, kReadPoll)) {
            continue;
        }
        const std::size_t start = bytes.size();
        const std::size_t chunk = std::min(kReadChunk, count - start);
        // The string is grown before recv and cut back to what arrived, so it always holds exactly
        // the bytes read so far.
        bytes.resize(start + chunk);
        const ssize_t got = ::recv(fd, bytes.data() + start, chunk, 0);
        if (got < 0 && errno == EINTR) {
            bytes.resize(start);
            continue;
        }
        // Zero means the peer closed the connection.
        if (got <= 0) {
            return false;
        }
        bytes.resize(start + static_cast<std::size_t>(got));
    }
    return true;
}

pugi::xml_node NthChildElement(pugi::xml_node parent, std::size_t position) {
    std::size_t index = 0;
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && index++ == position) {
            return child;
        }
    }
    return {};
}

}  // namespace

TQXAppServerResponseClient::TQXAppServerResponseClient(std::string host, unsigned short port,
                                                       ConsoleLog& log)
    : host_(std::move(host)), port_(port), log_(log) {
    // A failed first attempt leaves socket_ at -1, so the reader's first pass tries again.
    if (!Connect()) {
        connectFailed_.store(true, std::memory_order_release);
    }
    reader_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TQXAppServerResponseClient::~TQXAppServerResponseClient() {
    // The reader stops within one poll or sleep, before the socket is closed under it.
    reader_.request_stop();
    if (reader_.joinable()) {
        reader_.join();
    }
    Disconnect();
}

void TQXAppServerResponseClient::SendXMLCommand(std::string_view utf8Text) {
    // Built before taking the lock, so the conversion does not hold up the reader's reconnects.
    const std::string frame = EncodeFrame(Utf8ToWin1252(utf8Text));
    bool sent = false;
    {
        std::lock_guard lock(connectionMutex_);
        sent = socket_ >= 0 && SendAll(socket_, frame);
        if (!sent && socket_ >= 0) {
            // The reader sees the end of the connection, closes it and connects again.
            ::shutdown(socket_, SHUT_RDWR);
        }
        if (!sent) {
            connected_.store(false, std::memory_order_release);
        }
    }
    if (!sent) {
        // Logged outside the lock, with passwords masked out of the command text.
        log_.WriteLog("Unable to send command: " + WithoutPasswords(utf8Text));
    }
}

std::string TQXAppServerResponseClient::refusedaccount() const {
    std::lock_guard lock(refusedMutex_);
    return refusedAccount_;
}

void TQXAppServerResponseClient::RequestReconnect() {
    // The flag is set before notifying so that SleepFor's predicate sees it and ends the pause
    // early. A reader busy in ReadOneMessage notices it after its current wait.
    reconnect_.store(true, std::memory_order_release);
    wake_.notify_all();
}

bool TQXAppServerResponseClient::Connect() {
    // Opened before locking, so a slow connect never blocks a sender. The new descriptor replaces
    // socket_ without closing the old one, so every caller makes sure none is open first.
    const int fd = OpenConnection(host_, port_);
    std::lock_guard lock(connectionMutex_);
    socket_ = fd;
    connected_.store(fd >= 0, std::memory_order_release);
    return fd >= 0;
}

void TQXAppServerResponseClient::Disconnect() {
    std::lock_guard lock(connectionMutex_);
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    connected_.store(false, std::memory_order_release);
}

void TQXAppServerResponseClient::Run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        // exchange clears the request as it is taken, so one RequestReconnect causes one
        // reconnect.
        if (reconnect_.exchange(false, std::memory_order_acq_rel)) {
            Disconnect();
            Connect();
        }
        // Only this thread opens and closes the connection, so it may look at it unlocked.
        if (socket_ >= 0) {
            // No sleep here: WaitReadable's 50 ms timeout paces the loop while the service is
            // quiet.
            ReadOneMessage(stop);
            continue;
        }
        // A failed attempt waits kRetryPause plus kPassPause, 500 ms, before the next one.
        if (!Connect()) {
            connectFailed_.store(true, std::memory_order_release);
            SleepFor(stop, kRetryPause);
        }
        SleepFor(stop, kPassPause);
    }
}

void TQXAppServerResponseClient::ReadOneMessage(std::stop_token stop) {
    // Copied without the lock: only this thread changes socket_, and a sender's shutdown leaves
    // the number open.
    const int fd = socket_;
    if (!WaitReadable(fd, kReadPoll)) {
        return;
    }
    std::string header;
    // Every frame starts with a 4-byte length. A short read or closed connection drops the
    // connection, and Run reconnects on its next pass.
    if (!ReadExactly(fd, 4, stop, header)) {
        Disconnect();
        return;
    }
    const std::int32_t length =
        DecodeFrameLength(reinterpret_cast<const unsigned char*>(header.data()));
    std::string payload;
    // The length is checked before the cast, so a negative or oversized value never turns into a
    // huge read.
    if (!IsAcceptableFrameLength(length) ||
        !ReadExactly(fd, static_cast<std::size_t>(length), stop, payload)) {
        Disconnect();
        return;
    }
    Classify(Win1252ToUtf8(payload));
}

void TQXAppServerResponseClient::Classify(std::string text) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) {
        return;  // not XML: nothing anybody could take as a reply
    }
    const pugi::xml_node root = doc.document_element();
    const std::string_view rootName = root.name();
    const std::string objectname = Reply::Attribute(NthChildElement(root, 0), 0);
    const std::string methodname = Reply::Attribute(NthChildElement(root, 1), 0);
    if (rootName == "QXSERVER") {
        if (objectname == "WELCOME" && methodname == "WELCOME") {
            // The greeting's authorization is attribute 2 of element 2. Text that is neither
            // boolean nor number leaves both flags untouched but still counts as greeted.
            const auto authorized = ParseBoolean(Reply::Attribute(NthChildElement(root, 2), 2));
            if (authorized == true) {
                connected_.store(true, std::memory_order_release);
            } else if (authorized == false) {
                {
                    std::lock_guard lock(refusedMutex_);
                    // Written before authorizationFailed_ is released, so a thread that sees the
                    // flag also sees the account.
                    refusedAccount_ = RefusedAccount(text).value_or(std::string());
                }
                authorizationFailed_.store(true, std::memory_order_release);
            }
            greeted_.store(true, std::memory_order_release);
        }
        // Any other QXSERVER message is dropped.
        return;
    }
    if (rootName == "QXAPPSERVER" || rootName == "QXMESSAGE") {
        // Queued with their object and method names; documents with any other root are dropped.
        qxlist_.Add({objectname, methodname, std::move(text)});
    }
}

void TQXAppServerResponseClient::SleepFor(std::stop_token stop, milliseconds time) {
    std::unique_lock lock(sleepMutex_);
    // Returns on a stop request, on timeout or while a reconnect request is pending. It does not
    // clear the request; Run does.
    wake_.wait_for(lock, stop, time, [this] { return reconnect_.load(std::memory_order_acquire); });
}

}  // namespace zentrana::console
