// The phone half of the pre-flight check: every phone probed at once on the loop of the phone
// commands, as a page reaches them.
#include <array>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "service/phones/ciscoauthserverthread.h"
#include "service/phones/phonecommandloop.h"
#include "service/phones/preflight.h"

namespace zentrana {

namespace {

using asio::ip::tcp;

// The findings of one check: each probe puts its own, the checking thread waits for them all.
class ProbeRun {
  public:
    // Each finding starts as "not checked" and pending_ counts every phone, so a probe that never
    // reports leaves that text and Wait ends only at its deadline. With no phones pending_ is 0
    // and Wait returns at once.
    explicit ProbeRun(const std::vector<PreflightPhone>& phones) : pending_(phones.size()) {
        for (const auto& phone : phones) {
            findings_.push_back({"error", phone.name, phone.address + " was not checked."});
        }
    }

    // Each probe calls this once, guarded by its done_ flag, so pending_ reaching 0 means every
    // index has reported.
    void Put(std::size_t index, PreflightFinding finding) {
        {
            std::lock_guard lock(mutex_);
            findings_[index] = std::move(finding);
            --pending_;
        }
        done_.notify_all();
    }

    // Every finding once all are in, or as they stand at the deadline (a loop that no longer
    // runs leaves the rest unchecked).
    std::vector<PreflightFinding> Wait(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        done_.wait_until(lock, deadline, [this] { return pending_ == 0; });
        // The copy is taken under the lock, so probes that report later change nothing the caller
        // holds.
        return findings_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<PreflightFinding> findings_;
    std::size_t pending_;
};

// One phone's probe: resolve, connect, GET /, each within the timeout.
class PhoneProbe : public std::enable_shared_from_this<PhoneProbe> {
  public:
    // strand_ is declared before resolver_, socket_ and timer_, so it exists when they are built
    // on it; binding all three to it keeps their handlers from running at once, so done_ and
    // phase_ need no lock.
    PhoneProbe(asio::io_context& context, PreflightPhone phone, const PhoneProbeOptions& options,
               std::shared_ptr<ProbeRun> run, std::size_t index)
        : phone_(std::move(phone)),
          options_(options),
          run_(std::move(run)),
          index_(index),
          strand_(asio::make_strand(context)),
          resolver_(strand_),
          socket_(strand_),
          timer_(strand_) {}

    // Starts on the probe's strand.
    void Start() {
        // shared_from_this needs the probe to be owned by a shared_ptr already; each pending
        // handler holds a reference that keeps the probe alive until it runs.
        asio::post(strand_, [self = shared_from_this()] { self->Begin(); });
    }

  private:
    void Begin() {
        // An address that IsValidPhoneAddress refuses ends the probe before any timer is armed or
        // lookup starts.
        if (!IsValidPhoneAddress(phone_.address)) {
            Finish("error", "The address " + phone_.address + " cannot be used.");
            return;
        }
        // Arm runs once per step and restarts the timer with the full timeout; setting a new
        // expiry aborts the previous wait, whose handler then gets an error and does nothing.
        Arm();
        resolver_.async_resolve(phone_.address, std::to_string(options_.phonePort),
                                [self = shared_from_this()](const std::error_code& error,
                                                            tcp::resolver::results_type found) {
                                    self->OnResolved(error, found);
                                });
    }

    void Arm() {
        timer_.expires_after(options_.timeout);
        timer_.async_wait([self = shared_from_this()](const std::error_code& error) {
            if (!error) {
                self->OnTimeout();
            }
        });
    }

    void OnResolved(const std::error_code& error, const tcp::resolver::results_type& found) {
        // A timeout may already have reported; this late handler must not report a second time.
        if (done_) {
            return;
        }
        if (error) {
            Finish("error", "The address " + phone_.address + " does not resolve.");
            return;
        }
        // The phase is set before Arm, so a timeout in this step is reported as a connection
        // failure.
        phase_ = Phase::Connect;
        Arm();
        asio::async_connect(
            socket_, found,
            [self = shared_from_this()](const std::error_code& connectError, const tcp::endpoint&) {
                self->OnConnected(connectError);
            });
    }

    void OnConnected(const std::error_code& error) {
        if (done_) {
            return;
        }
        if (error) {
            Finish("error", "Port " + std::to_string(options_.phonePort) + " of " + phone_.address +
                                " refuses connections (" + error.message() + ").");
            return;
        }
        phase_ = Phase::Answer;
        Arm();
        // Connection: close asks the phone to close after answering, so the read below can end at
        // end of stream.
        request_ = "GET / HTTP/1.0\r\nHost: " + phone_.address + "\r\nConnection: close\r\n\r\n";
        asio::async_write(
            socket_, asio::buffer(request_),
            [self = shared_from_this()](const std::error_code& writeError, std::size_t) {
                if (writeError) {
                    // A failed write reaches OnAnswer with no bytes, which reports the Web Access
                    // warning.
                    self->OnAnswer(writeError, 0);
                    return;
                }
                self->ReadAnswer();
            });
    }

    void ReadAnswer() {
        // Completes once at least 5 bytes, enough to test for "HTTP/", have arrived, or when the
        // 256-byte buffer fills, or on an error such as end of stream.
        asio::async_read(
            socket_, asio::buffer(answer_), asio::transfer_at_least(5),
            [self = shared_from_this()](const std::error_code& error, std::size_t size) {
                self->OnAnswer(error, size);
            });
    }

    // Any HTTP answer means Web Access is on; what the answer says does not matter here.
    void OnAnswer(const std::error_code&, std::size_t size) {
        // The error is ignored: a read that ended on close or error with "HTTP/" already received
        // still counts as an answer, and fewer bytes give the warning.
        if (done_) {
            return;
        }
        const std::string_view answer(answer_.data(), size);
        if (answer.substr(0, 5) != "HTTP/") {
            Finish("warning", "Port " + std::to_string(options_.phonePort) + " of " +
                                  phone_.address +
                                  " accepts connections but gives no web page: turn the "
                                  "phone's Web Access on.");
            return;
        }
        // An answering phone is still an error when the user name or password that would be sent
        // is empty.
        if (phone_.credential.user.empty() || phone_.credential.password.empty()) {
            Finish("error", phone_.address +
                                " answers, but no user name and password would be sent to it; "
                                "set the phone's or the default phone credential.");
            return;
        }
        Finish("ok", phone_.address +
                         " answers on its web port with Web Access on, and a credential will "
                         "be sent.");
    }

    void OnTimeout() {
        if (done_) {
            return;
        }
        switch (phase_) {
            case Phase::Resolve:
                Finish("error", "The address " + phone_.address + " did not resolve in time.");
                break;
            case Phase::Connect:
                Finish("error", phone_.address + " does not accept a connection on port " +
                                    std::to_string(options_.phonePort) + " within " +
                                    std::to_string(options_.timeout.count()) + " ms.");
                break;
            case Phase::Answer:
                // A timeout while awaiting the answer goes through OnAnswer with no bytes, so it
                // becomes the Web Access warning rather than an error.
                OnAnswer(asio::error::timed_out, 0);
                break;
        }
    }

    void Finish(const char* level, std::string text) {
        // done_ is set first so that handlers still queued, including those completed by the
        // cancels below, return without reporting.
        done_ = true;
        run_->Put(index_, {level, phone_.name, std::move(text)});
        std::error_code ignored;
        // Cancelling and closing complete the outstanding operation; its handler runs on the
        // strand, returns at the done_ check and drops its reference to the probe.
        timer_.cancel();
        resolver_.cancel();
        socket_.close(ignored);
    }

    enum class Phase { Resolve, Connect, Answer };

    const PreflightPhone phone_;
    const PhoneProbeOptions options_;
    const std::shared_ptr<ProbeRun> run_;
    const std::size_t index_;
    asio::strand<asio::io_context::executor_type> strand_;
    tcp::resolver resolver_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    std::string request_;
    std::array<char, 256> answer_{};
    Phase phase_ = Phase::Resolve;
    bool done_ = false;
};

}  // namespace

PreflightFinding CheckAuthenticationServer(int mode, int port) {
    if (mode != 0) {
        return {"ok", "authentication",
                "The phones' authentication URL is answered by another server (authentication "
                "mode " +
                    std::to_string(mode) + ")."};
    }
    // Port 0 means the default port, so mode 0 with port 0 tries kDefaultAuthenticationPort.
    const int listening = port == 0 ? kDefaultAuthenticationPort : port;
    asio::io_context context;
    tcp::socket probe(context);
    std::error_code error;
    // A blocking connect on a private context checks only that something accepts on the loopback
    // port; nothing is sent and no answer is read.
    probe.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(listening)},
                  error);
    if (error) {
        return {"error", "authentication",
                "The authentication server is not listening on port " + std::to_string(listening) +
                    "; phones will refuse every page (CiscoIPPhoneError 4)."};
    }
    return {"ok", "authentication",
            "The authentication server is listening on port " + std::to_string(listening) + "."};
}

std::vector<PreflightFinding> ProbePhones(const std::vector<PreflightPhone>& phones,
                                          const PhoneProbeOptions& options) {
    asio::io_context& context = PhoneCommandContext();
    const auto run = std::make_shared<ProbeRun>(phones);
    // Each probe ends within its three steps' time-outs once the loop has taken it up.
    const auto deadline =
        std::chrono::steady_clock::now() + 3 * options.timeout + std::chrono::seconds(2);
    for (std::size_t i = 0; i < phones.size(); ++i) {
        // After this line each probe is owned only by its pending handlers, so the temporary
        // shared_ptr is dropped at once.
        std::make_shared<PhoneProbe>(context, phones[i], options, run, i)->Start();
    }
    return run->Wait(deadline);
}

}  // namespace zentrana
