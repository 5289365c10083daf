// bench_fanout: how fast a test page reaches the phones of a large group. Starts zentranasvc
// on an empty home, gives it a group of fake phones on 127.0.x.y port 80 and pages the group
// through the console, measuring from the first to the last start request that arrives; then
// times the pre-flight check of a group with silent phones.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/openfilelimit.h"
#include "bench/servicelauncher.h"
#include "bench/serviceprocess.h"
#include "bench/stats.h"
#include "bench/temporaryfolder.h"
#include "ctl/consoleclient.h"
#include "tests/support/fakephone.h"

// Benchmarks how fast the service fans a test page out to a large group of phones. Run checks the
// console port, raises the open-file limit and spawns the service on a temporary home. Measure
// then connects a ConsoleClient and hands it to a Bench, whose SetUp must run first to register
// every fake phone and the one or two groups. MeasureGroup calls PageOnce once per run: PageOnce
// clears the fake phones' record, pages through the console and reads the arrival times of the
// start requests. MeasureCheck times the pre-flight check the same way, and the service is sent
// SIGTERM and reaped whatever Measure returns.
extern char** environ;

using namespace zentrana;
using namespace zentrana::bench;
using zentrana::test::FakePhoneAddress;
using zentrana::test::FakePhones;
using zentrana::test::PhoneRequest;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// The fake phones listen on this port, which is why the usage asks for root.
constexpr unsigned short kPhonePort = 80;
// How long ConnectWhenReady may wait for the freshly spawned service to greet the console.
constexpr auto kStartLimit = std::chrono::seconds(10);
// Limit for one console request; a missing reply makes Ask fail.
constexpr auto kRequestTimeout = std::chrono::milliseconds(10000);
// How long PageOnce waits for the start requests, and again for the stop requests.
constexpr auto kPageLimit = std::chrono::milliseconds(10000);
// Phones per page (the longest list one console frame must carry).
constexpr int kMaxPhones = 5000;

// Command-line settings; error holds the reason the arguments were rejected and stays empty when
// they are usable.
struct Options {
    int phones = 1000;
    int blackholed = 50;
    int runs = 5;
    int answering = 0;
    fs::path service;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_fanout [--phones N] [--blackholed B] [--runs R] [--answering 0|1]\n"
    "                    [--service PATH]\n"
    "\n"
    "Starts zentranasvc on a new empty --home folder, creates N phones on the loopback\n"
    "addresses 127.0.1.1, 127.0.1.2 ... port 80 (fake phones of this program) and two paging\n"
    "groups: one with all N phones, one where B of the N phones never answer (their connection\n"
    "requests are dropped). Each group is paged R times with DEVICEMANAGER TESTCISCOZONE and\n"
    "cut short with TESTCISCOZONESTOP once every answering phone was started. Prints per run\n"
    "and as median and maximum:\n"
    "  spread   from the first to the last start request arriving at the phones\n"
    "  last     from sending TESTCISCOZONE to the last start request arriving\n"
    "and then the time of R pre-flight checks (DEVICEMANAGER CHECKCISCOZONE) of the second\n"
    "group.\n"
    "Needs root (port 80) and free ports 18350 and 80; no other service may run.\n"
    "\n"
    "  --phones N      phones per group (default 1000, at most 5000)\n"
    "  --blackholed B  silent phones in the second group (default 50; 0 skips that group)\n"
    "  --runs R        pages per group (default 5)\n"
    "  --answering 1   the phones answer each command with a CiscoIPPhoneResponse of status 0,\n"
    "                  which the service reads (default 0: they keep silent)\n"
    "  --service PATH  the program (default: zentranasvc next to this program)\n";

// Reads the options over their defaults, and ParseNumber bounds each number, so --phones 0 or 5001
// is refused. The blackholed check runs only when parsing succeeded.
Options ParseOptions(int argc, char** argv) {
    Options options;
    // The default service path is set before the arguments are read, so --service can override it.
    options.service = ServiceNextToThisProgram();
    options.error = ReadOptions(
        argc, argv,
        {
            {"--phones",
             [&](const std::string& v) { return ParseNumber(v, 1, kMaxPhones, options.phones); }},
            {"--blackholed",
             [&](const std::string& v) {
                 return ParseNumber(v, 0, kMaxPhones, options.blackholed);
             }},
            {"--runs", [&](const std::string& v) { return ParseNumber(v, 1, 1000, options.runs); }},
            {"--answering",
             [&](const std::string& v) { return ParseNumber(v, 0, 1, options.answering); }},
            {"--service",
             [&](const std::string& v) {
                 options.service = v;
                 return true;
             }},
        },
        options.help);
    // SetUp divides by blackholed and writes at k*step. With B below N the step is at least 1 and
    // (B-1)*(N/B) stays below N, so every index falls inside the list.
    if (options.error.empty() && options.blackholed >= options.phones) {
        options.error = "--blackholed must be below --phones";
    }
    return options;
}

// The success reply that phones started with --answering 1 send back for each command.
const std::string kDeliveredBody =
    "<CiscoIPPhoneResponse><ResponseItem Status=\"0\" Data=\"Success\" URL=\"RTPMRx\"/>"
    "</CiscoIPPhoneResponse>";
// Content-Length is computed from the body, so the header always matches it.
const std::string kDeliveredAnswer =
    "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
    std::to_string(kDeliveredBody.size()) + "\r\n\r\n" + kDeliveredBody;

// A 0.1 s WAV of silence: the page's audio is not what is measured.
void WriteShortWav(const fs::path& file) {
    // 1600 zero bytes; at the byte rate written below (16000 per second) they last 0.1 s.
    const std::string data(1600, '\0');
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    // The RIFF size is the 36 header bytes that follow it plus the data.
    const std::string header = "RIFF" + le32(36 + data.size()) + "WAVEfmt " + le32(16) +
                               std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(16000) +
                               std::string("\x02\x00\x10\x00", 4) + "data" + le32(data.size());
    // If the file cannot be opened nothing is written and no error is reported.
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out != nullptr) {
        std::fwrite(header.data(), 1, header.size(), out);
        std::fwrite(data.data(), 1, data.size(), out);
        std::fclose(out);
    }
}

// Drives the service through the console and owns the fake phones. It keeps references to the
// options and the console, so both must outlive it, and SetUp must succeed before PageOnce or
// CheckOnce page the groups it created.
class Bench {
  public:
    Bench(const Options& options, ConsoleClient& console)
        : options_(options), console_(console), phones_(kPhonePort) {}

    // Sends one console request and judges the reply. It returns false when no reply came within
    // kRequestTimeout or IsErrorReply flags the reply, after printing the first 200 characters of
    // the request and the reply.
    bool Ask(const std::string& request) {
        const auto reply = console_.Request(request, kRequestTimeout);
        if (!reply || IsErrorReply(*reply)) {
            std::cerr << "bench_fanout: request failed: " << request.substr(0, 200) << "\n"
                      << (reply ? *reply : std::string("(no reply)")) << "\n";
            return false;
        }
        return true;
    }

    // Phones 0 .. N-1 answer; N .. N+B-1 never do.
    bool SetUp() {
        // Indices run from 0 to N+B-1, and each gets its own loopback address from
        // FakePhoneAddress. Each is registered as "Fanout phone i" with number 10000 + i, so phone
        // 7 gets 10007, and the first failing registration stops the set-up.
        for (int i = 0; i < options_.phones + options_.blackholed; ++i) {
            const std::string address = FakePhoneAddress(i);
            // Whether a listening phone answers is fixed once here for the whole bench.
            if (i < options_.phones && options_.answering == 1) {
                phones_.ListenAnswering(address, kDeliveredAnswer);
            } else if (i < options_.phones) {
                phones_.Listen(address);
            } else {
                // Indices N and above only go into the second group.
                phones_.Blackhole(address);
            }
            if (!Ask(BuildRequest("DEVICEMANAGER", "ADDCISCOPHONE",
                                  {Name(i), std::to_string(10000 + i), address, "", "", "-1"}))) {
                return false;
            }
        }
        // The first group holds exactly the N listening phones, in index order.
        std::vector<int> all(options_.phones);
        for (int i = 0; i < options_.phones; ++i) {
            all[i] = i;
        }
        if (!AddGroup("Fanout", "239.255.78.1", all)) {
            return false;
        }
        // Without silent phones only the first group exists, and Measure does not page a second.
        if (options_.blackholed == 0) {
            return true;
        }
        // The silent phones spread evenly through the list, in place of answering ones.
        std::vector<int> mixed = all;
        // Silent phones replace entries rather than being appended, so the second group keeps N
        // members of which N-B answer. For N=1000 and B=50 the step is 20, and the entries at 0,
        // 20, ..., 980 become phones 1000 to 1049.
        const int step = options_.phones / options_.blackholed;
        for (int k = 0; k < options_.blackholed; ++k) {
            mixed[k * step] = options_.phones + k;
        }
        return AddGroup("Fanout with silent phones", "239.255.78.2", mixed);
    }

    // Pages the group once; the spread and the time to the last start, in milliseconds.
    std::optional<std::pair<double, double>> PageOnce(const std::string& group,
                                                      std::size_t answering, const fs::path& wav) {
        // Empties the record so that Requests below holds only this page's requests.
        phones_.Clear();
        // Taken before the request is sent, so last includes the console round trip.
        const auto sent = Clock::now();
        if (!Ask(BuildRequest("DEVICEMANAGER", "TESTCISCOZONE", {group, wav.string()}))) {
            return std::nullopt;
        }
        // answering is N for the first group and N-B for the second, since requests to silent
        // phones never arrive.
        const bool complete = phones_.WaitForRequests(answering, kPageLimit);
        // Copied now, before the stop requests start arriving.
        const auto starts = phones_.Requests();
        // Sent even when the page was incomplete; its result is not checked.
        Ask(BuildRequest("DEVICEMANAGER", "TESTCISCOZONESTOP", {group}));
        if (!complete) {
            std::cerr << "bench_fanout: only " << starts.size() << " of " << answering
                      << " phones were started\n";
            return std::nullopt;
        }
        // The stops go out once every start attempt has ended, the silent ones' after 1 s.
        phones_.WaitForRequests(2 * answering, kPageLimit);
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));

        // spread is the latest arrival minus the earliest; last is the latest arrival minus the
        // moment the request was sent. Arrivals at 40 ms and 95 ms after sending give 55 and 95.
        const auto [first, last] = std::minmax_element(
            starts.begin(), starts.end(),
            [](const PhoneRequest& a, const PhoneRequest& b) { return a.arrived < b.arrived; });
        return std::pair{Ms(last->arrived - first->arrived), Ms(last->arrived - sent)};
    }

    // Runs the pre-flight check of the group once; its time in milliseconds.
    std::optional<double> CheckOnce(const std::string& group) {
        // The time is the whole console round trip, so it includes however long the service spends
        // on the silent members.
        const auto sent = Clock::now();
        if (!Ask(BuildRequest("DEVICEMANAGER", "CHECKCISCOZONE", {group}))) {
            return std::nullopt;
        }
        return Ms(Clock::now() - sent);
    }

  private:
    static std::string Name(int i) { return "Fanout phone " + std::to_string(i); }
    // Converts a steady-clock span to fractional milliseconds.
    static double Ms(Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    }

    // Creates a group with ADDCISCOZONE, then sets its members with an UPDATEAVAILABLEPHONES
    // request that BuildRequest alone does not produce. The closing tag of BuildRequest's output
    // is cut off, a PLAYERS list is put in and the tag is restored. If the output had no such tag,
    // erase would throw std::out_of_range, which Measure's catch reports.
    bool AddGroup(const std::string& name, const std::string& address,
                  const std::vector<int>& members) {
        if (!Ask(BuildRequest("DEVICEMANAGER", "ADDCISCOZONE",
                              {name, address, "24100", "127.0.0.1", "1", "50"}))) {
            return false;
        }
        std::string update = BuildRequest("ZONEMANAGER", "UPDATEAVAILABLEPHONES", {name});
        update.erase(update.rfind("</QXAPPCLIENT>"));
        // COUNT is the number of members, for example 1000, followed by one PLAYER per member, by
        // name.
        update += "<PLAYERS COUNT=\"" + std::to_string(members.size()) + "\"/>";
        for (const int i : members) {
            update += "<PLAYER Name=\"" + Name(i) + "\"/>";
        }
        return Ask(update + "</QXAPPCLIENT>");
    }

    // References, not copies: Measure's options and console must outlive the Bench.
    const Options& options_;
    ConsoleClient& console_;
    FakePhones phones_;
};

// Prints one row per run, then the median and maximum of each column; both vectors hold one value
// per run.
void PrintRuns(const char* title, const std::vector<double>& spreads,
               const std::vector<double>& lasts) {
    std::printf("%s\n%4s %12s %12s\n", title, "run", "spread_ms", "last_ms");
    for (std::size_t i = 0; i < spreads.size(); ++i) {
        std::printf("%4zu %12.1f %12.1f\n", i + 1, spreads[i], lasts[i]);
    }
    std::printf("median %10.1f %12.1f\nmax    %10.1f %12.1f\n\n", Median(spreads), Median(lasts),
                Maximum(spreads), Maximum(lasts));
    std::fflush(stdout);
}

// Pages the group options.runs times; the first failed run returns false and nothing is printed
// for the group.
bool MeasureGroup(Bench& bench, const char* title, const std::string& group, std::size_t answering,
                  const Options& options, const fs::path& wav) {
    std::vector<double> spreads, lasts;
    for (int run = 0; run < options.runs; ++run) {
        const auto figures = bench.PageOnce(group, answering, wav);
        if (!figures) {
            return false;
        }
        spreads.push_back(figures->first);
        lasts.push_back(figures->second);
    }
    PrintRuns(title, spreads, lasts);
    return true;
}

// Times options.runs pre-flight checks and prints them in the same layout as PrintRuns, stopping
// at the first failure without printing.
bool MeasureCheck(Bench& bench, const std::string& title, const std::string& group,
                  const Options& options) {
    std::vector<double> millis;
    for (int run = 0; run < options.runs; ++run) {
        const auto took = bench.CheckOnce(group);
        if (!took) {
            return false;
        }
        millis.push_back(*took);
    }
    std::printf("CHECKCISCOZONE, %s\n%4s %12s\n", title.c_str(), "run", "check_ms");
    for (std::size_t i = 0; i < millis.size(); ++i) {
        std::printf("%4zu %12.1f\n", i + 1, millis[i]);
    }
    std::printf("median %10.1f\nmax    %10.1f\n\n", Median(millis), Maximum(millis));
    std::fflush(stdout);
    return true;
}

// Waits for the service's welcome, writes the page audio into the home folder, then sets up and
// measures; returns the process status, 1 on the first failure.
int Measure(const Options& options, const fs::path& home, pid_t pid) {
    ConsoleClient console;
    if (!ConnectWhenReady(console, pid, kStartLimit)) {
        std::cerr << "bench_fanout: " << options.service << " sent no welcome\n";
        return 1;
    }
    const fs::path wav = home / "page.wav";
    WriteShortWav(wav);
    // Any std::exception from setting up or measuring ends the bench with status 1 rather than
    // reaching main.
    try {
        Bench bench(options, console);
        if (!bench.SetUp()) {
            return 1;
        }
        const std::string all = std::to_string(options.phones) + " phones";
        if (!MeasureGroup(bench, all.c_str(), "Fanout", options.phones, options, wav)) {
            return 1;
        }
        if (options.blackholed > 0) {
            const std::string mixed =
                all + ", " + std::to_string(options.blackholed) + " of them silent";
            // The check is timed only when paging the second group succeeded, since || stops at
            // the first failure.
            if (!MeasureGroup(bench, mixed.c_str(), "Fanout with silent phones",
                              options.phones - options.blackholed, options, wav) ||
                !MeasureCheck(bench, mixed, "Fanout with silent phones", options)) {
                return 1;
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "bench_fanout: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

int Run(const Options& options) {
    // Checked before spawning, so an already running service is not mistaken for the new one.
    if (ConsolePortTaken()) {
        std::cerr << "bench_fanout: port " << kConsolePort << " is taken; stop that service\n";
        return 1;
    }
    // Every phone is a listening socket here and a connection in the service.
    RaiseOpenFileLimit();

    const TemporaryFolder home("zentrana-bench");
    // An empty optional means the service could not be spawned.
    const auto pid = SpawnService(options.service, home.path());
    if (!pid) {
        std::cerr << "bench_fanout: cannot start " << options.service << "\n";
        return 1;
    }
    // The status is Measure's; the service's own exit status is discarded by waitpid.
    const int status = Measure(options, home.path(), *pid);
    ::kill(*pid, SIGTERM);
    ::waitpid(*pid, nullptr, 0);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_fanout", kUsage, argc, argv, ParseOptions, Run);
}
