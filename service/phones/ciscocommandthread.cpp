/*
 * Carries out one Execute command against one phone as a chain of asynchronous steps on a strand
 * of the shared phone command loop. Execute checks the address, then either connects straight to a
 * literal address or resolves a name under the connect timer. OnConnected writes the request,
 * Finish marks the attempt over, and ReadAnswer gathers the reply until it is complete, the byte
 * limit is reached, the deadline passes or the service stops. Each handler captures a shared_ptr
 * to the command, so it outlives its owner's release. attemptOver_ silences late connect and timer
 * handlers, and concluded_ lets only the first Conclude close the socket and publish.
 */
#include "service/phones/ciscocommandthread.h"

#include <sys/socket.h>

#include <algorithm>
#include <asio/connect.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <cerrno>
#include <system_error>

#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/phones/phonecommandloop.h"

namespace zentrana {

namespace {

// An address that was refused goes into a log line; keep that line one line.
std::string Printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

// "[::1]" names the address ::1.
std::string WithoutBrackets(const std::string& host) {
    // Only a bracket pair around the whole string is removed; "[::1" is returned as given.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

}  // namespace

TCiscoCommandThread::TCiscoCommandThread(std::string ciscoip, std::string executeObject,
                                         const PhoneCredential& credential, int phonePort,
                                         OutcomeCallback onOutcome)
    : lciscoip_(std::move(ciscoip)),
      lport_(phonePort),
      lrequest_(BuildExecuteRequest(lciscoip_, credential, executeObject)),
      onOutcome_(std::move(onOutcome)),
      strand_(asio::make_strand(PhoneCommandContext())),
      socket_(strand_),
      resolver_(strand_),
      timer_(strand_),
      answerTimer_(strand_) {}

std::shared_ptr<TCiscoCommandThread> TCiscoCommandThread::CreateStart(
    const std::string& ciscoip, const std::string& multicastaddress, int multicastport, int volume,
    const std::string& username, const std::string& password,
    const PhoneCredential& defaultCredential, int phonePort, OutcomeCallback onOutcome) {
    // The object must be owned by a shared_ptr before Start, because Start calls shared_from_this.
    std::shared_ptr<TCiscoCommandThread> command(new TCiscoCommandThread(
        ciscoip, StartExecuteObject(multicastaddress, multicastport, volume),
        EffectivePhoneCredential(username, password, defaultCredential), phonePort,
        std::move(onOutcome)));
    command->Start();
    return command;
}

std::shared_ptr<TCiscoCommandThread> TCiscoCommandThread::CreateStop(
    const std::string& ciscoip, const std::string& username, const std::string& password,
    const PhoneCredential& defaultCredential, int phonePort, OutcomeCallback onOutcome) {
    std::shared_ptr<TCiscoCommandThread> command(
        new TCiscoCommandThread(ciscoip, StopExecuteObject(),
                                EffectivePhoneCredential(username, password, defaultCredential),
                                phonePort, std::move(onOutcome)));
    command->Start();
    return command;
}

void TCiscoCommandThread::Start() {
    // Posting keeps all socket and timer work on the strand, and the creator returns without
    // waiting for a look-up or a connect.
    asio::post(strand_, [self = shared_from_this()] { self->Execute(); });
}

void TCiscoCommandThread::Execute() {
    // Set before any check, so an address that is refused still counts as sent for whoever waits
    // on commandsent().
    lcommandsent_.store(true, std::memory_order_release);
    if (!IsValidPhoneAddress(lciscoip_)) {
        WriteLog("Cisco Phone Connections Error: invalid phone address \"" + Printable(lciscoip_) +
                 "\"");
        // Failed is stored before Finish, so an owner that sees finished() also sees the final
        // commandfailed(); Finish precedes Conclude so the outcome never appears before
        // finished().
        lcommandfailed_.store(true, std::memory_order_release);
        Finish();
        Conclude(RefusedAddressOutcome());
        return;
    }
    std::error_code notAnAddress;
    const auto address = asio::ip::make_address(WithoutBrackets(lciscoip_), notAnAddress);
    if (notAnAddress) {
        // Started before the look-up, so the 1000 ms cover resolving and connecting together;
        // ConnectToAny starts no timer of its own.
        StartConnectTimer();
        Resolve();
        return;
    }
    ConnectTo(asio::ip::tcp::endpoint(address, static_cast<unsigned short>(lport_)));
}

// A connect that completes at once (a phone on this machine) is written in the same step, so the
// requests of a large page flow out while the others are still being connected.
void TCiscoCommandThread::ConnectTo(const asio::ip::tcp::endpoint& endpoint) {
    std::error_code error;
    socket_.open(endpoint.protocol(), error);
    if (!error) {
        socket_.non_blocking(true, error);
    }
    if (error) {
        FailConnection(error.message());
        return;
    }
    // On the non-blocking socket a return of 0 means the connection is already made.
    if (::connect(socket_.native_handle(), endpoint.data(), endpoint.size()) == 0) {
        OnConnected({});
        return;
    }
    const int connectError = errno;
    // Any other errno, such as ECONNREFUSED, is a failure known at once and fails the attempt
    // through OnConnected.
    if (connectError != EINPROGRESS && connectError != EINTR) {
        OnConnected(std::error_code(connectError, std::system_category()));
        return;
    }
    if (!timerRunning_) {
        StartConnectTimer();
    }
    socket_.async_wait(asio::ip::tcp::socket::wait_write,
                       [self = shared_from_this()](const std::error_code& waitError) {
                           // Writability after a pending connect may mean success or failure;
                           // SO_ERROR tells which.
                           self->OnConnected(waitError ? waitError : self->PendingSocketError());
                       });
}

// Bounds the whole attempt, name look-up included; an attempt that completes at once needs none.
void TCiscoCommandThread::StartConnectTimer() {
    timerRunning_ = true;
    timer_.expires_after(kConnectTimeout);
    timer_.async_wait(
        [self = shared_from_this()](const std::error_code& error) { self->OnTimeout(error); });
}

// The outcome of a connect that was still in progress.
std::error_code TCiscoCommandThread::PendingSocketError() {
    int code = 0;
    socklen_t size = sizeof code;
    // When the query itself fails, its errno stands for the connect error.
    if (::getsockopt(socket_.native_handle(), SOL_SOCKET, SO_ERROR, &code, &size) != 0) {
        code = errno;
    }
    return code == 0 ? std::error_code() : std::error_code(code, std::system_category());
}

void TCiscoCommandThread::Resolve() {
    resolver_.async_resolve(
        WithoutBrackets(lciscoip_), std::to_string(lport_),
        [self = shared_from_this()](const std::error_code& error,
                                    const asio::ip::tcp::resolver::results_type& endpoints) {
            // The time-out has already failed the attempt; its cancel of the resolver arrives here
            // as an error that must not fail it a second time.
            if (self->attemptOver_) {
                return;
            }
            if (error) {
                self->FailConnection(error.message());
                return;
            }
            self->ConnectToAny(endpoints);
        });
}

void TCiscoCommandThread::ConnectToAny(const asio::ip::tcp::resolver::results_type& endpoints) {
    asio::async_connect(
        socket_, endpoints,
        [self = shared_from_this()](const std::error_code& error, const asio::ip::tcp::endpoint&) {
            self->OnConnected(error);
        });
}

void TCiscoCommandThread::OnConnected(const std::error_code& error) {
    if (attemptOver_) {
        return;
    }
    if (error) {
        FailConnection(error.message());
        return;
    }
    CancelConnectTimer();
    // The request fits in the socket's buffer of a new connection: written in one go.
    std::error_code writeError;
    // Example: if 400 bytes of a 600-byte request are written, the remaining 200 go through
    // async_write below.
    const std::size_t written = socket_.write_some(asio::buffer(lrequest_), writeError);
    if (!writeError && written == lrequest_.size()) {
        Finish();
        ReadAnswer();
        return;
    }
    // would_block with nothing written falls through and writes the whole request asynchronously.
    if (writeError && writeError != asio::error::would_block) {
        OnWritten(writeError);
        return;
    }
    asio::async_write(socket_, asio::buffer(lrequest_.data() + written, lrequest_.size() - written),
                      [self = shared_from_this()](const std::error_code& error, std::size_t) {
                          self->OnWritten(error);
                      });
}

void TCiscoCommandThread::OnWritten(const std::error_code& error) {
    if (error) {
        // Connected, so the phone counts as started: a stop command does no harm.
        WriteLog("Cisco Phone Connections Error: " + error.message());
        Finish();
        Conclude(UnreachableOutcome(error.message()));
        return;
    }
    Finish();
    ReadAnswer();
}

void TCiscoCommandThread::CancelConnectTimer() {
    if (timerRunning_) {
        timerRunning_ = false;
        timer_.cancel();
    }
}

void TCiscoCommandThread::OnTimeout(const std::error_code& error) {
    // attemptOver_ covers a time-out whose handler was already queued when the connection
    // succeeded or failed.
    if (error || attemptOver_) {
        return;  // cancelled: the phone answered in time
    }
    // The resolver's handler then runs with attemptOver_ set and returns.
    resolver_.cancel();
    FailConnection("Connect timed out.");
}

void TCiscoCommandThread::FailConnection(const std::string& errorText) {
    WriteLog("Cisco Phone Connections Error: " + errorText);
    WriteLog("Cisco Send Thread: Unable to connect to phone: " + lciscoip_);
    lcommandfailed_.store(true, std::memory_order_release);
    Finish();
    Conclude(UnreachableOutcome(errorText));
}

// The attempt is over for the owner; an answer may still be read.
void TCiscoCommandThread::Finish() {
    // attemptOver_ is the strand's own flag; finished_ is the atomic the owner polls.
    attemptOver_ = true;
    CancelConnectTimer();
    finished_.store(true, std::memory_order_release);
}

// Reads until the phone closes, a whole answer has come or the time is up, whichever is first.
void TCiscoCommandThread::ReadAnswer() {
    // The deadline is fixed once; the slice timer runs alongside the read, and whichever concludes
    // first wins.
    answerDeadline_ = std::chrono::steady_clock::now() + kAnswerTimeout;
    WaitForAnswer();
    socket_.async_read_some(
        asio::buffer(readBuffer_),
        [self = shared_from_this()](const std::error_code& error, std::size_t size) {
            self->OnAnswerRead(error, size);
        });
}

void TCiscoCommandThread::OnAnswerRead(const std::error_code& error, std::size_t size) {
    if (concluded_) {
        return;
    }
    // The append is clamped to the space left under kAnswerByteLimit, so answer_ never grows past
    // it; a closed connection arrives as an error and what was gathered is classified.
    answer_.append(readBuffer_.data(), std::min(size, kAnswerByteLimit - answer_.size()));
    if (error || answer_.size() >= kAnswerByteLimit || IsCompletePhoneAnswer(answer_)) {
        Conclude(ClassifyPhoneAnswer(answer_));
        return;
    }
    socket_.async_read_some(
        asio::buffer(readBuffer_),
        [self = shared_from_this()](const std::error_code& readError, std::size_t read) {
            self->OnAnswerRead(readError, read);
        });
}

// The wait is cut into slices so that a stopping service does not wait for silent phones.
void TCiscoCommandThread::WaitForAnswer() {
    // Each slice is kAnswerPoll or the time left, whichever is shorter: with 30 ms left the timer
    // waits 30 ms, otherwise 50.
    answerTimer_.expires_after(std::min<std::chrono::steady_clock::duration>(
        kAnswerPoll, answerDeadline_ - std::chrono::steady_clock::now()));
    answerTimer_.async_wait([self = shared_from_this()](const std::error_code& error) {
        self->OnAnswerTimeout(error);
    });
}

void TCiscoCommandThread::OnAnswerTimeout(const std::error_code& error) {
    if (error || concluded_) {
        return;
    }
    // Once the deadline passes or the service stops, whatever has arrived, possibly nothing, is
    // classified.
    if (std::chrono::steady_clock::now() < answerDeadline_ && !IsServiceStopping()) {
        WaitForAnswer();
        return;
    }
    Conclude(ClassifyPhoneAnswer(answer_));
}

// Closes the connection and publishes the outcome, always after finished(); only the first call
// counts.
void TCiscoCommandThread::Conclude(PhoneOutcome outcome) {
    if (concluded_) {
        return;
    }
    concluded_ = true;
    // Cancelling the timer and closing the socket end any pending read, wait or connect; their
    // handlers see concluded_ or attemptOver_ and return.
    answerTimer_.cancel();
    std::error_code ignored;
    socket_.close(ignored);
    // outcome_ is written before the release store of answered_, so outcome() reads it complete.
    outcome_ = std::move(outcome);
    answered_.store(true, std::memory_order_release);
    if (onOutcome_) {
        // The callback runs on the strand within Conclude, after the socket is closed.
        onOutcome_(outcome_);
    }
}

std::optional<PhoneOutcome> TCiscoCommandThread::outcome() const {
    // The acquire pairs with the release in Conclude; before it, the outcome is not yet known.
    if (!answered_.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    return outcome_;
}

}  // namespace zentrana
