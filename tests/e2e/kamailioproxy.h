#pragma once

// A real SIP proxy for end-to-end tests: Kamailio in the foreground with the configuration of
// tests/e2e/kamailio, on a free UDP port of 127.0.0.1, stopped with the object.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/pagingfixture.h"
#include "tests/e2e/servicefixture.h"
#include "tests/support/freeport.h"

namespace zentrana::test {

// Kamailio on PATH or where Debian puts it (outside a normal user's PATH).
inline std::optional<std::filesystem::path> FindKamailio() {
    if (const auto found = FindProgram("kamailio")) {
        return found;
    }
    const std::filesystem::path debian = "/usr/sbin/kamailio";
    if (::access(debian.c_str(), X_OK) == 0) {
        return debian;
    }
    return std::nullopt;
}

class KamailioProxy {
  public:
    // Its run folder, pid file and output go to folder. Throws std::runtime_error when it does
    // not listen in time.
    explicit KamailioProxy(const std::filesystem::path& folder)
        : port_(FreeUdpPort()), process_(Arguments(folder, port_), folder) {
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        while (!UdpPortBound(port_) && process_.Running() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(Milliseconds(20));
        }
        if (!UdpPortBound(port_)) {
            throw std::runtime_error("kamailio does not listen: " + Output());
        }
    }

    // The main process ends its workers on SIGTERM; killed, it would leave them behind.
    ~KamailioProxy() {
        process_.Signal(SIGTERM);
        if (!process_.WaitExit(kStopTimeout)) {
            process_.Kill();
        }
    }

    KamailioProxy(const KamailioProxy&) = delete;
    KamailioProxy& operator=(const KamailioProxy&) = delete;

    unsigned short Port() const { return port_; }

    // The "trace:" lines that the configuration logs for every request it receives and every
    // reply it relays, in order, without the prefix.
    std::vector<std::string> Trace() const {
        std::vector<std::string> trace;
        for (const auto& line : Lines(Output())) {
            const auto at = line.find(kTraceMark);
            if (at != std::string::npos) {
                trace.push_back(line.substr(at + kTraceMark.size()));
            }
        }
        return trace;
    }

    // How many trace lines begin with text.
    std::size_t TraceCount(const std::string& text) const {
        std::size_t count = 0;
        for (const auto& line : Trace()) {
            count += line.starts_with(text) ? 1 : 0;
        }
        return count;
    }

    // Everything it wrote; its log goes to standard error.
    std::string Output() const { return process_.StandardError() + process_.StandardOutput(); }

  private:
    static constexpr auto kStartTimeout = Milliseconds(10000);
    static constexpr auto kStopTimeout = Milliseconds(5000);
    static constexpr std::string_view kTraceMark = "trace: ";

    static std::vector<std::string> Arguments(const std::filesystem::path& folder,
                                              unsigned short port) {
        const auto run = folder / "kamailio-run";
        std::filesystem::create_directories(run);
        return {FindKamailio().value_or("kamailio").string(),
                "-DD",
                "-E",
                "-A",
                "LISTEN=udp:127.0.0.1:" + std::to_string(port),
                "-f",
                ZENTRANA_KAMAILIO_CFG,
                "-Y",
                run.string(),
                "-P",
                (run / "kamailio.pid").string(),
                "-w",
                folder.string(),
                "-m",
                "32",
                "-M",
                "8"};
    }

    unsigned short port_;
    ChildProcess process_;
};

}  // namespace zentrana::test
