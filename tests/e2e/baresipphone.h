#pragma once

// A real softphone for end-to-end tests: baresip with one account that registers through a
// SIP proxy on 127.0.0.1, a WAV file for its microphone and no sound device, driven through its
// TCP control interface, with its SIP messages traced on its standard output.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/baresipcontrol.h"
#include "tests/e2e/pagingfixture.h"
#include "tests/e2e/servicefixture.h"
#include "tests/e2e/siptrace.h"
#include "tests/support/freeport.h"
#include "tests/support/tempdir.h"

namespace zentrana::test {

inline constexpr std::string_view kBaresipModules = "/usr/lib/baresip/modules";

// True when baresip and the modules that BaresipPhone loads are installed.
inline bool BaresipInstalled() {
    if (!FindProgram("baresip") || !FindProgram("stdbuf")) {
        return false;
    }
    for (const char* module : {"g711.so", "aufile.so", "account.so", "menu.so", "ctrl_tcp.so"}) {
        if (!std::filesystem::exists(std::filesystem::path(kBaresipModules) / module)) {
            return false;
        }
    }
    return true;
}

class BaresipPhone {
  public:
    struct Account {
        std::string user;
        std::string password;
        // The proxy and registrar on 127.0.0.1 that every request of the account goes through.
        unsigned short proxyPort = 0;
    };

    // The configuration goes to folder; audio is a WAV file of 16-bit mono samples at 8000 Hz,
    // sent as the microphone's sound in every call. Throws std::runtime_error when baresip
    // does not come up.
    BaresipPhone(const std::filesystem::path& folder, const Account& account,
                 const std::filesystem::path& audio)
        : sipPort_(FreeUdpAndTcpPort()), controlPort_(FreePort()) {
        WriteWholeFile(folder / "config", Config(audio));
        WriteWholeFile(folder / "accounts", AccountLine(account));
        // Line-buffered, so that the trace can be read while the phone runs.
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{FindProgram("stdbuf")->string(), "-oL",
                                     FindProgram("baresip")->string(), "-s", "-f", folder.string()},
            folder);
        if (!WaitForPortState(controlPort_, true, kStartTimeout)) {
            throw std::runtime_error("baresip does not come up: " + Output());
        }
        control_ = std::make_unique<BaresipControl>(controlPort_);
    }

    ~BaresipPhone() {
        control_.reset();
        process_->Signal(SIGTERM);
        if (!process_->WaitExit(kStopTimeout)) {
            process_->Kill();
        }
    }

    BaresipPhone(const BaresipPhone&) = delete;
    BaresipPhone& operator=(const BaresipPhone&) = delete;

    // Runs a command of baresip's menu; true when baresip answered that it did it.
    bool Command(const std::string& command, const std::string& parameter = {}) {
        const auto answer = control_->Command(command, parameter, kAnswerTimeout);
        return answer && answer->value("ok", false);
    }

    bool WaitForEvent(const std::string& type, Milliseconds timeout = kWait) const {
        return control_->WaitForEvent(type, timeout);
    }

    // The SIP messages the phone sent and received so far.
    SipTrace Trace() const { return SipTrace(process_->StandardOutput(), SipAddress()); }

    std::string SipAddress() const { return "127.0.0.1:" + std::to_string(sipPort_); }

    std::string Output() const { return process_->StandardOutput() + process_->StandardError(); }

  private:
    static constexpr auto kStartTimeout = Milliseconds(10000);
    static constexpr auto kStopTimeout = Milliseconds(3000);
    static constexpr auto kAnswerTimeout = Milliseconds(3000);

    // No sound device: the microphone is the file, and what the phone receives is played into
    // a file nobody reads. Everything listens on 127.0.0.1 only.
    std::string Config(const std::filesystem::path& audio) const {
        return "poll_method epoll\n"
               "net_interface 127.0.0.1\n"
               "sip_listen " +
               SipAddress() +
               "\n"
               "call_max_calls 1\n"
               "audio_source aufile," +
               audio.string() +
               "\n"
               "audio_player aufile,/dev/null\n"
               "audio_alert aufile,/dev/null\n"
               "ausrc_srate 8000\n"
               "ausrc_channels 1\n"
               "rtcp_mux no\n"
               "module_path " +
               std::string(kBaresipModules) +
               "\n"
               "module g711.so\n"
               "module aufile.so\n"
               "module_app account.so\n"
               "module_app menu.so\n"
               "module_app ctrl_tcp.so\n"
               "ctrl_tcp_listen 127.0.0.1:" +
               std::to_string(controlPort_) + "\n";
    }

    static std::string AccountLine(const Account& account) {
        const std::string proxy = "127.0.0.1:" + std::to_string(account.proxyPort);
        return "<sip:" + account.user + "@" + proxy + ">;auth_pass=" + account.password +
               ";outbound=\"sip:" + proxy + "\";regint=600;audio_codecs=PCMU\n";
    }

    unsigned short sipPort_;
    unsigned short controlPort_;
    std::unique_ptr<ChildProcess> process_;
    std::unique_ptr<BaresipControl> control_;
};

}  // namespace zentrana::test
