/*
 * Starts the service and control programs as child processes whose standard output and error go to
 * files in the scratch folder, opens raw TCP connections to the console port, and supplies helpers
 * for building frames, requests and replies and for reading ini files and logs. StartService waits
 * until the console port is free, spawns the service with its home folder and retries connecting a
 * console until one succeeds or the start timeout passes. Ask sends through that console, which
 * Console reopens on demand, and StopService drops it before signalling the service. ChildProcess
 * keeps the exit status once it has reaped the child, so later waits return it and signals and
 * kills are skipped. WaitForLog polls the last .log file by name until the text appears or time
 * runs out.
 */
#include "tests/e2e/servicefixture.h"

#include <sqlite3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace zentrana::test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollStep = Milliseconds(10);
// Generous, so that sanitizer builds on a busy machine still come up.
constexpr auto kStartTimeout = Milliseconds(15000);
constexpr auto kPortFreeTimeout = Milliseconds(10000);
constexpr auto kReplyTimeout = Milliseconds(5000);
constexpr auto kCtlTimeout = Milliseconds(15000);

// Turns a waitpid status into one number: the exit code for a normal exit, 128 plus the signal for
// a killed process (SIGKILL gives 137), and -1 otherwise.
int DecodeWaitStatus(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// Time left before the deadline, never negative, so a passed deadline becomes a zero timeout
// rather than a negative poll timeout, which would wait forever.
Milliseconds Left(Clock::time_point deadline) {
    return std::max(Milliseconds(0),
                    std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()));
}

// Only async-signal-safe calls between fork and exec: the test process has threads.
[[noreturn]] void ExecChild(const std::vector<char*>& argv, pid_t parent, const char* input,
                            const char* output, const char* error) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, the death signal would never come, so the child
    // quits at once.
    if (::getppid() != parent) {
        ::_exit(127);
    }
    // The signal mask is inherited through fork from the forking thread, so it is cleared for the
    // program being run.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = ::open(input, O_RDONLY);
    const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(error, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit code 127, also used when execv fails, marks a child that never ran the program.
    if (in < 0 || out < 0 || err < 0) {
        ::_exit(127);
    }
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

sockaddr_in LoopbackAddress(const char* address, unsigned short port) {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &socketAddress.sin_addr);
    return socketAddress;
}

// True when the socket has data, end of stream or an error to report; false on timeout or a poll
// error, including an interrupted poll.
bool WaitReadable(int fd, Milliseconds timeout) {
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace

std::filesystem::path ServiceProgram() {
    return std::filesystem::path(ZENTRANA_BIN_DIR) / "zentranasvc";
}

std::filesystem::path CtlProgram() {
    return std::filesystem::path(ZENTRANA_BIN_DIR) / "zentranactl";
}

// --- ChildProcess ---------------------------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::filesystem::path& outputFolder,
                           const std::string& standardInput) {
    // The counter is shared by all fixtures in the process, so each child gets its own output file
    // names.
    static std::atomic<int> counter{0};
    const std::string stem = "child" + std::to_string(counter++);
    stdoutFile_ = outputFolder / (stem + ".out");
    stderrFile_ = outputFolder / (stem + ".err");
    // An empty standard input is read from /dev/null, so the child sees end of input at once.
    std::filesystem::path inputFile = "/dev/null";
    if (!standardInput.empty()) {
        inputFile = outputFolder / (stem + ".in");
        WriteWholeFile(inputFile, standardInput);
    }

    // The copies give writable char buffers for execv, and they stay alive until fork has copied
    // them into the child.
    std::vector<std::string> arguments = argv;
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    const std::string input = inputFile.string();
    const std::string output = stdoutFile_.string();
    const std::string error = stderrFile_.string();

    // Taken before fork so the child can tell whether it has already been orphaned.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        ExecChild(pointers, parent, input.c_str(), output.c_str(), error.c_str());
    }
}

ChildProcess::~ChildProcess() {
    Kill();
}

// A zero timeout makes one nonblocking check; an ended child is reaped here and its status kept.
bool ChildProcess::Running() {
    return !WaitExit(Milliseconds(0)).has_value();
}

std::optional<int> ChildProcess::WaitExit(Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Once status_ is set it is returned at once, since a pid cannot be waited for twice.
    while (!status_) {
        int status = 0;
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            status_ = DecodeWaitStatus(status);
        } else if (ended < 0 && errno != EINTR) {
            status_ = -1;  // not our child any more; nothing left to wait for
        } else if (Clock::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(kPollStep);
        }
    }
    return status_;
}

void ChildProcess::Signal(int signal) {
    // A reaped pid may belong to another process, so no signal is sent after the exit has been
    // collected.
    if (!status_) {
        ::kill(pid_, signal);
    }
}

void ChildProcess::Kill() {
    // A failed fork leaves pid_ negative, and an already collected child needs nothing.
    if (pid_ <= 0 || status_) {
        return;
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Blocks until the killed child is reaped, retrying when a signal interrupts the wait.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = DecodeWaitStatus(status);
}

std::string ChildProcess::StandardOutput() const {
    return ReadWholeFile(stdoutFile_);
}

std::string ChildProcess::StandardError() const {
    return ReadWholeFile(stderrFile_);
}

// --- RawConnection --------------------------------------------------------------------------

RawConnection::RawConnection(const std::string& localAddress) {
    // SOCK_CLOEXEC keeps this socket out of the service and control programs started later.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        throw std::runtime_error("socket failed");
    }
    // Binding to a chosen loopback address with port 0 sets only the source address; an empty
    // string lets the kernel choose.
    if (!localAddress.empty()) {
        const sockaddr_in local = LoopbackAddress(localAddress.c_str(), 0);
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd_);
            throw std::runtime_error("cannot bind to " + localAddress);
        }
    }
    const sockaddr_in service = LoopbackAddress("127.0.0.1", kConsolePort);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&service), sizeof service) != 0) {
        ::close(fd_);
        fd_ = -1;
        throw std::runtime_error(std::string("connect failed: ") + std::strerror(errno));
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void RawConnection::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process; short sends loop until all bytes are gone.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(std::string("send failed: ") + std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// Returns up to count bytes, fewer when the deadline passes or the peer closes or fails first.
std::string RawConnection::Read(std::size_t count, Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string bytes;
    while (bytes.size() < count && WaitReadable(fd_, Left(deadline))) {
        char buffer[4096];
        const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
        if (got <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Returns the four length bytes and the payload together, or nothing if either part did not arrive
// in time; both reads share one deadline.
std::optional<std::string> RawConnection::ReadFrameBytes(Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string frame = Read(4, timeout);
    if (frame.size() < 4) {
        return std::nullopt;
    }
    const auto byte = [&frame](int i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(frame[i]));
    };
    // Big-endian: bytes 00 00 01 2C give a payload length of 300.
    const std::uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    frame += Read(length, Left(deadline));
    if (frame.size() < 4 + length) {
        return std::nullopt;
    }
    return frame;
}

// Reads and keeps what arrives until end of stream or a reset, appending it to received when
// given; false means the connection was still open at the deadline.
bool RawConnection::ClosedByPeer(Milliseconds timeout, std::string* received) {
    const auto deadline = Clock::now() + timeout;
    while (WaitReadable(fd_, Left(deadline))) {
        char buffer[4096];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno == ECONNRESET)) {
            return true;
        }
        if (got > 0 && received != nullptr) {
            received->append(buffer, static_cast<std::size_t>(got));
        }
    }
    return false;
}

// --- Helpers --------------------------------------------------------------------------------

std::string Framed(std::string_view payload) {
    // Writes the length big-endian in front of the payload, the form ReadFrameBytes expects: a
    // 300-byte payload gets 00 00 01 2C.
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    for (const int shift : {24, 16, 8, 0}) {
        frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    frame.append(payload);
    return frame;
}

std::string Status(int code, const std::string& message) {
    return "<STATUS OSTATUS=\"E\" CODE=\"" + std::to_string(code) + "\" MESSAGE=\"" + message +
           "\"></STATUS>";
}

// Object and command names go in as given, without escaping, so a test can pass names that are
// already escaped.
std::string Request(std::string_view object, std::string_view command) {
    return "<QXAPPCLIENT><QXOBJECT NAME=\"" + std::string(object) +
           "\"></QXOBJECT><QXCOMMAND NAME=\"" + std::string(command) +
           "\"></QXCOMMAND></QXAPPCLIENT>";
}

std::string Reply(std::string_view object, std::string_view command, std::string_view body) {
    return "<QXAPPSERVER><QXOBJECT NAME=\"" + std::string(object) +
           "\"></QXOBJECT><QXCOMMAND NAME=\"" + std::string(command) + "\"></QXCOMMAND>" +
           std::string(body) + "</QXAPPSERVER>";
}

// Keys are "Section/Key"; a key before any section header gets "/Key", values are kept untrimmed,
// and a repeated key keeps its last value.
std::map<std::string, std::string> ReadIni(const std::filesystem::path& file) {
    std::map<std::string, std::string> values;
    std::string section;
    for (const std::string& line : Lines(ReadWholeFile(file))) {
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (const auto equals = line.find('='); equals != std::string::npos) {
            values[section + "/" + line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

// Splits on newlines and drops one trailing carriage return per line; "a\r\nb\n" gives "a" and
// "b", with no empty entry after the final newline.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// A completed connect means something listens on the loopback port; the connection is closed at
// once.
bool PortAnswers(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const sockaddr_in address = LoopbackAddress("127.0.0.1", port);
    const bool answered =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answered;
}

bool WaitForPortState(unsigned short port, bool wanted, Milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (PortAnswers(port) != wanted) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

// --- ServiceFixture -------------------------------------------------------------------------

ServiceFixture::ServiceFixture() = default;

// Drops the console connection first, then lets the ChildProcess destructor kill the service.
ServiceFixture::~ServiceFixture() {
    console_.reset();
    service_.reset();  // kills a service that a failing test left running
}

std::unique_ptr<ChildProcess> ServiceFixture::Spawn(const std::filesystem::path& home) {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{ServiceProgram().string(), "--home", home.string()},
        scratch_.path());
}

// Fails through gtest assertions rather than exceptions, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop their test.
void ServiceFixture::StartService() {
    // A welcome from someone else's service would make every check below meaningless.
    ASSERT_TRUE(WaitForPortState(kConsolePort, false, kPortFreeTimeout))
        << "port " << kConsolePort << " is taken by another program";
    service_ = Spawn(Home());
    const auto deadline = Clock::now() + kStartTimeout;
    while (Clock::now() < deadline) {
        // A service that ended during start-up is reported with its status and standard error
        // rather than waiting out the timeout.
        if (!service_->Running()) {
            FAIL() << "zentranasvc ended with status "
                   << service_->WaitExit(Milliseconds(0)).value() << ": "
                   << service_->StandardError();
        }
        // A fresh client for each attempt, kept only once Connect succeeds; a failed attempt
        // throws and is retried after the poll step.
        auto console = std::make_unique<ConsoleClient>();
        try {
            console->Connect("127.0.0.1", kConsolePort, Milliseconds(1000));
            console_ = std::move(console);
            return;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(kPollStep);
        }
    }
    FAIL() << "zentranasvc sent no welcome on port " << kConsolePort;
}

// Connects lazily, so after StopService has dropped the connection, the next use opens a new one
// to the restarted service.
ConsoleClient& ServiceFixture::Console() {
    if (!console_) {
        console_ = std::make_unique<ConsoleClient>();
        console_->Connect("127.0.0.1", kConsolePort, kReplyTimeout);
    }
    return *console_;
}

void ServiceFixture::ExecSql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((Home() / "data-uni" / "Zentrana.db").c_str(), &db), SQLITE_OK);
    // Waits up to five seconds on a lock held by the running service instead of failing at once
    // with a busy error.
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    const int status = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The error text is copied before sqlite3_free releases it.
    const std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(status, SQLITE_OK) << message;
}

// A reply that does not come in time yields an empty string, so comparisons fail instead of
// throwing.
std::string ServiceFixture::Ask(std::string_view request) {
    return Console().Request(request, kReplyTimeout).value_or("");
}

std::optional<int> ServiceFixture::StopService(Milliseconds timeout, int signal) {
    // The console connection is dropped first, whether or not a service was started.
    console_.reset();
    if (!service_) {
        return std::nullopt;
    }
    service_->Signal(signal);
    // Returns the exit status, or nothing if the service outlives the timeout; it is then killed
    // when the fixture ends.
    return service_->WaitExit(timeout);
}

std::vector<std::filesystem::path> ServiceFixture::LogFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error_code overload gives an empty listing when the log folder does not exist yet, and
    // NewestLog then returns an empty string.
    for (const auto& entry : std::filesystem::directory_iterator(LogFolder(), error)) {
        if (entry.path().extension() == ".log") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string ServiceFixture::NewestLog() const {
    const auto files = LogFiles();
    return files.empty() ? std::string() : ReadWholeFile(files.back());
}

// Rereads the whole last log on each poll, so text split across several writes is still found.
bool ServiceFixture::WaitForLog(std::string_view text, Milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (NewestLog().find(text) == std::string::npos) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

ServiceFixture::CtlResult ServiceFixture::RunCtl(const std::vector<std::string>& arguments,
                                                 const std::string& input) {
    std::vector<std::string> argv{CtlProgram().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Runs with the scratch folder for its output files; if it is still running when this function
    // returns, the destructor kills it.
    ChildProcess ctl(argv, scratch_.path(), input);
    CtlResult result;
    // A control program that does not end within kCtlTimeout reports status -1.
    result.status = ctl.WaitExit(kCtlTimeout).value_or(-1);
    result.output = ctl.StandardOutput();
    return result;
}

}  // namespace zentrana::test
