// bench_axlpass: wall time of one AXL discovery pass against fake CUCM servers on loopback.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/stats.h"
#include "service/axl/axldiscoverypass.h"
#include "service/host/qxlogging.h"
#include "tests/support/fakecucm.h"
#include "tests/support/tempdir.h"

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Defaults apply to any option not given; error holds the text ReadOptions returns.
struct Options {
    int runs = 5;
    int devices = 5000;
    int servers = 3;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_axlpass [--runs M] [--devices N] [--servers S]\n"
    "\n"
    "Runs M discovery passes against S fake CUCM servers on 127.0.0.1 (HTTPS with a certificate\n"
    "made for the run): the publisher lists N phones, and each server knows the registration of\n"
    "every S-th of them. Measures per pass:\n"
    "  pass      wall time from the device list request to the complete list\n"
    "  fake      time the fake servers spent building their answers (part of the pass)\n"
    "  requests  requests sent (1 + S * ceil(N / 200) expected)\n"
    "Prints each run, then the medians. Target: pass < 2000 ms + fake.\n"
    "\n"
    "  --runs M      passes (default 5)\n"
    "  --devices N   phones known to the publisher (default 5000)\n"
    "  --servers S   servers asked for addresses, the publisher included (default 3)\n";

// --devices may be 0, but --servers must be at least 1 because MakeCluster gives the device list
// to the first server.
Options ParseOptions(int argc, char** argv) {
    Options options;
    options.error = ReadOptions(
        argc, argv,
        {
            {"--runs", [&](const std::string& v) { return ParseNumber(v, 1, 1000, options.runs); }},
            {"--devices",
             [&](const std::string& v) { return ParseNumber(v, 0, 1000000, options.devices); }},
            {"--servers",
             [&](const std::string& v) { return ParseNumber(v, 1, 50, options.servers); }},
        },
        options.help);
    return options;
}

// A pass that is never asked to stop.
class RunToEnd : public TAXLPassControl {
  public:
    // Never stopping, and sleeping the whole duration before reporting true, lets every pass run
    // to its end.
    bool StopRequested() const override { return false; }
    bool WaitUnlessStopped(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
        return true;
    }
};

// fakes and servers share indexes: servers[i] is the connection record for fakes[i], and index 0
// is the publisher.
struct Cluster {
    std::vector<std::unique_ptr<test::FakeCucm>> fakes;
    std::vector<TCiscoCMRec> servers;
};

// Device i gets the name SEP followed by i in 12 hex digits and the address
// 10.(i/65536).(i/256%256).(i%256); for i = 300 that is SEP00000000012C at 10.0.1.44. Its
// registration goes to server i % servers, so with 3 servers device 300 is known only to server 0.
Cluster MakeCluster(const Options& options, const test::TestCertificate& certificate) {
    Cluster cluster;
    std::vector<test::FakeDevice> devices;
    std::vector<std::vector<test::FakeRegistration>> registrations(options.servers);
    for (int i = 0; i < options.devices; ++i) {
        char name[16];
        // 16 bytes hold "SEP", 12 hex digits and the terminating null.
        std::snprintf(name, sizeof name, "SEP%012X", i);
        devices.push_back({name, "Phone " + std::to_string(i), "{pool}"});
        const std::string address = "10." + std::to_string(i / 65536) + "." +
                                    std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
        registrations[i % options.servers].push_back({name, address, "cucm-node-1"});
    }
    for (int s = 0; s < options.servers; ++s) {
        auto& fake = cluster.fakes.emplace_back(std::make_unique<test::FakeCucm>(certificate));
        fake->SetRegistrations(registrations[s]);
        cluster.servers.push_back({"127.0.0.1", fake->port(), "axl", "axl-password"});
    }
    // Only the publisher lists devices; the others only answer registrations.
    cluster.fakes.front()->SetDevices(devices);
    return cluster;
}

struct Sample {
    double passMs = 0;
    double fakeMs = 0;
    double requests = 0;
};

// The fakes' counters keep adding up over all passes, so MeasureOnce takes a difference.
std::size_t TotalRequests(const Cluster& cluster) {
    std::size_t total = 0;
    for (const auto& fake : cluster.fakes) {
        total += fake->RequestCount();
    }
    return total;
}

double TotalFakeMs(const Cluster& cluster) {
    double total = 0;
    for (const auto& fake : cluster.fakes) {
        total += std::chrono::duration<double, std::milli>(fake->HandlingTime()).count();
    }
    return total;
}

// Returns nothing when DiscoverPhones gives no list, a list of the wrong length, or any device
// without an address.
std::optional<Sample> MeasureOnce(const Cluster& cluster, const AXLTlsOptions& tls,
                                  std::size_t expectedDevices) {
    RunToEnd control;
    const std::size_t requestsBefore = TotalRequests(cluster);
    const double fakeBefore = TotalFakeMs(cluster);
    const auto began = Clock::now();
    const std::optional<TCiscoAXLPhoneList> devices =
        DiscoverPhones(cluster.servers, AXLTimings{}, tls, control);
    const auto ended = Clock::now();
    if (!devices || devices->size() != expectedDevices) {
        std::cerr << "bench_axlpass: the pass did not complete\n";
        return std::nullopt;
    }
    for (const TCiscoAXLPhoneRec& device : *devices) {
        if (device.ipaddress.empty()) {
            std::cerr << "bench_axlpass: " << device.name << " has no address\n";
            return std::nullopt;
        }
    }
    // Fake time and requests are differences from before the pass; requests are stored as double
    // so Median can take them.
    return Sample{std::chrono::duration<double, std::milli>(ended - began).count(),
                  TotalFakeMs(cluster) - fakeBefore,
                  static_cast<double>(TotalRequests(cluster) - requestsBefore)};
}

// One certificate and one cluster serve all runs; the first failed run ends the benchmark with
// status 1 and no medians.
int Run(const Options& options) {
    SetLogOptions({false, true});  // the log writer is not part of the figure

    test::TempDir folder;
    const test::TestCertificate certificate = test::MakeTestCertificate(folder.path(), "cucm");
    const Cluster cluster = MakeCluster(options, certificate);
    // The TLS options name the certificate file made for this run.
    const AXLTlsOptions tls{true, certificate.certFile.string()};

    std::vector<double> pass, fake, requests;
    for (int run = 1; run <= options.runs; ++run) {
        const std::optional<Sample> sample =
            MeasureOnce(cluster, tls, static_cast<std::size_t>(options.devices));
        if (!sample) {
            return 1;
        }
        pass.push_back(sample->passMs);
        fake.push_back(sample->fakeMs);
        requests.push_back(sample->requests);
        std::printf("run %d: pass %.1f ms, fake %.1f ms, %.0f requests\n", run, sample->passMs,
                    sample->fakeMs, sample->requests);
    }
    // The medians are taken over the runs printed above.
    std::printf("median: pass %.1f ms, fake %.1f ms, %.0f requests (%d devices, %d servers)\n",
                Median(pass), Median(fake), Median(requests), options.devices, options.servers);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_axlpass", kUsage, argc, argv, ParseOptions, Run);
}
