// The phone half of the pre-flight check: every phone probed at once on one event loop.
#include <array>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <memory>

#include "service/phones/ciscoauthserverthread.h"
#include "service/phones/preflight.h"

namespace zentrana {

namespace {

using asio::ip::tcp;

// One phone's probe: resolve, connect, GET /, each within the timeout.
class PhoneProbe : public std::enable_shared_from_this<PhoneProbe> {
  public:
    PhoneProbe(asio::io_context& context, const PreflightPhone& phone,
               const PhoneProbeOptions& options, PreflightFinding& result)
        : phone_(phone),
          options_(options),
          result_(result),
          resolver_(context),
          socket_(context),
          timer_(context) {}

    void Start() {
        result_ = {"error", phone_.name, phone_.address + " was not checked."};
        if (!IsValidPhoneAddress(phone_.address)) {
            Finish("error", "The address " + phone_.address + " cannot be used.");
            return;
        }
        Arm();
        resolver_.async_resolve(phone_.address, std::to_string(options_.phonePort),
                                [self = shared_from_this()](const std::error_code& error,
                                                            tcp::resolver::results_type found) {
                                    self->OnResolved(error, found);
                                });
    }

  private:
    void Arm() {
        timer_.expires_after(options_.timeout);
        timer_.async_wait([self = shared_from_this()](const std::error_code& error) {
            if (!error) {
                self->OnTimeout();
            }
        });
    }

    void OnResolved(const std::error_code& error, const tcp::resolver::results_type& found) {
        if (done_) {
            return;
        }
        if (error) {
            Finish("error", "The address " + phone_.address + " does not resolve.");
            return;
        }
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
        request_ = "GET / HTTP/1.0\r\nHost: " + phone_.address + "\r\nConnection: close\r\n\r\n";
        asio::async_write(
            socket_, asio::buffer(request_),
            [self = shared_from_this()](const std::error_code& writeError, std::size_t) {
                if (writeError) {
                    self->OnAnswer(writeError, 0);
                    return;
                }
                self->ReadAnswer();
            });
    }

    void ReadAnswer() {
        asio::async_read(
            socket_, asio::buffer(answer_), asio::transfer_at_least(5),
            [self = shared_from_this()](const std::error_code& error, std::size_t size) {
                self->OnAnswer(error, size);
            });
    }

    // Any HTTP answer means Web Access is on; what the answer says does not matter here.
    void OnAnswer(const std::error_code&, std::size_t size) {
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
                OnAnswer(asio::error::timed_out, 0);
                break;
        }
    }

    void Finish(const char* level, std::string text) {
        done_ = true;
        result_ = {level, phone_.name, std::move(text)};
        std::error_code ignored;
        timer_.cancel();
        resolver_.cancel();
        socket_.close(ignored);
    }

    enum class Phase { Resolve, Connect, Answer };

    const PreflightPhone& phone_;
    const PhoneProbeOptions& options_;
    PreflightFinding& result_;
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
    const int listening = port == 0 ? kDefaultAuthenticationPort : port;
    asio::io_context context;
    tcp::socket probe(context);
    std::error_code error;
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
    std::vector<PreflightFinding> findings(phones.size());
    asio::io_context context;
    for (std::size_t i = 0; i < phones.size(); ++i) {
        std::make_shared<PhoneProbe>(context, phones[i], options, findings[i])->Start();
    }
    context.run();
    return findings;
}

}  // namespace zentrana
