// bench_console_start: how long the console takes from start-up to a main window that shows
// its four lists, against a service that stores many phones and groups.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTableWidget>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/servicelauncher.h"
#include "bench/serviceprocess.h"
#include "bench/stats.h"
#include "bench/temporaryfolder.h"
#include "console/app/configreader.h"
#include "console/app/consolestartup.h"
#include "console/mainwindow/mainwindow.h"
#include "ctl/consoleclient.h"

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;

namespace {

// kStartLimit bounds the wait for the service's welcome and for a console connection; kShowLimit
// bounds a whole console start, from the same start time.
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kRequestTimeout = std::chrono::milliseconds(10000);
constexpr auto kShowLimit = std::chrono::seconds(30);

// The service is the program next to this benchmark; no option changes it.
struct Options {
    int phones = 1000;
    int groups = 100;
    int runs = 10;
    int requests = 200;
    std::filesystem::path service = ServiceNextToThisProgram();
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_console_start [--phones N] [--groups G] [--runs R] [--requests Q]\n"
    "\n"
    "Starts zentranasvc on a fresh temporary home on the console port 18350 and stores N\n"
    "phones and G groups through the console protocol. Then, R times in this process (Qt's\n"
    "offscreen platform unless QT_QPA_PLATFORM says otherwise), does what the console does\n"
    "after its single-instance checks: connects its service client, waits for the connection,\n"
    "reads GETCONFIGSETTINGS, builds and shows the main window and handles events until its\n"
    "grids hold the N phones and the G groups (the two SIP lists are loaded with them).\n"
    "Prints each start's time and their median, p90 and max in milliseconds; then the round\n"
    "trip of Q LISTCISCOPHONES exchanges through the console's SendCommand (p50, p99, max),\n"
    "and the resident memory of this process with the lists shown.\n"
    "\n"
    "  --phones N    stored phones (default 1000)\n"
    "  --groups G    stored groups (default 100)\n"
    "  --runs R      console starts measured after one warm-up start (default 10)\n"
    "  --requests Q  LISTCISCOPHONES exchanges measured (default 200)\n";

// Phones and groups must be at least 1.
Options ParseOptions(int argc, char** argv) {
    Options options;
    options.error = ReadOptions(
        argc, argv,
        {
            {"--phones",
             [&](const std::string& v) { return ParseNumber(v, 1, 100000, options.phones); }},
            {"--groups",
             [&](const std::string& v) { return ParseNumber(v, 1, 10000, options.groups); }},
            {"--runs", [&](const std::string& v) { return ParseNumber(v, 1, 1000, options.runs); }},
            {"--requests",
             [&](const std::string& v) { return ParseNumber(v, 1, 100000, options.requests); }},
        },
        options.help);
    return options;
}

double Ms(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Fails on a missing reply within kRequestTimeout or an error reply, printing the first 200
// characters of the request.
bool Ask(ConsoleClient& console, const std::string& request) {
    const auto reply = console.Request(request, kRequestTimeout);
    if (!reply || IsErrorReply(*reply)) {
        std::cerr << "bench_console_start: request failed: " << request.substr(0, 200) << "\n";
        return false;
    }
    return true;
}

bool StoreRecords(const Options& options, ConsoleClient& console) {
    for (int i = 0; i < options.phones; ++i) {
        const std::string address =
            "10.20." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        if (!Ask(console, BuildRequest("DEVICEMANAGER", "ADDCISCOPHONE",
                                       {"Phone " + std::to_string(i), std::to_string(20000 + i),
                                        address, "", "", "-1"}))) {
            return false;
        }
    }
    for (int i = 0; i < options.groups; ++i) {
        const std::string address =
            "239.255." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
        if (!Ask(console, BuildRequest("DEVICEMANAGER", "ADDCISCOZONE",
                                       {"Group " + std::to_string(i), address,
                                        std::to_string(24000 + 2 * i), "127.0.0.1", "1", "50"}))) {
            return false;
        }
    }
    return true;
}

// True once some table has the phone count of rows and some table has the group count; when phones
// equals groups, one table satisfies both.
bool GridsShowRecords(const QWidget& window, int phones, int groups) {
    bool phonesShown = false;
    bool groupsShown = false;
    for (const QTableWidget* grid : window.findChildren<QTableWidget*>()) {
        phonesShown = phonesShown || grid->rowCount() == phones;
        groupsShown = groupsShown || grid->rowCount() == groups;
    }
    return phonesShown && groupsShown;
}

// One console start; its time in milliseconds, or a negative value when it did not finish.
double StartConsoleOnce(const Options& options) {
    const auto began = Clock::now();
    console::ConsoleLog log;
    console::ConsoleSettings settings;
    console::TQXAppServerResponseClient client(console::kServiceHost, console::kServicePort, log);
    while (!client.connected()) {
        if (Clock::now() - began > kStartLimit) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    console::ConsoleContext context{client, log, settings};
    console::ReadServiceConfig(context);
    console::MainWindow window(context);
    window.show();
    while (!GridsShowRecords(window, options.phones, options.groups)) {
        if (Clock::now() - began > kShowLimit) {
            return -1;
        }
        // Handling events for at most 5 ms at a time keeps the grids checked often.
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return Ms(Clock::now() - began);
}

void PrintStarts(const std::vector<double>& starts) {
    std::printf("console start to four lists shown\n%4s %12s\n", "run", "start_ms");
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::printf("%4zu %12.1f\n", i + 1, starts[i]);
    }
    std::printf("median %10.1f\np90    %10.1f\nmax    %10.1f\n\n", Median(starts),
                Percentile(starts, 0.9), Maximum(starts));
}

// The wait for the connection does not fail by itself; without one, SendCommand returns
// kNoResponseReply and the exchanges stop. A round trip is recorded before its reply is checked.
bool MeasureExchanges(const Options& options) {
    console::ConsoleLog log;
    console::TQXAppServerResponseClient client(console::kServiceHost, console::kServicePort, log);
    const auto began = Clock::now();
    while (!client.connected() && Clock::now() - began < kStartLimit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::string request =
        "<QXAPPCLIENT><QXOBJECT NAME=\"DEVICEMANAGER\"></QXOBJECT><QXCOMMAND "
        "NAME=\"LISTCISCOPHONES\"></QXCOMMAND></QXAPPCLIENT>";
    std::vector<double> trips;
    for (int i = 0; i < options.requests; ++i) {
        const auto sent = Clock::now();
        const std::string reply = console::SendCommand(client, log, request);
        trips.push_back(Ms(Clock::now() - sent));
        if (reply == console::kNoResponseReply) {
            std::cerr << "bench_console_start: LISTCISCOPHONES got no reply\n";
            return false;
        }
    }
    std::printf("LISTCISCOPHONES through SendCommand, %d phones, %d exchanges\n", options.phones,
                options.requests);
    std::printf("p50 %8.2f ms   p99 %8.2f ms   max %8.2f ms\n\n", Percentile(trips, 0.5),
                Percentile(trips, 0.99), Maximum(trips));
    return true;
}

// The records are stored through a separate ConsoleClient, closed before any console start is
// timed.
int Measure(const Options& options, pid_t pid) {
    ConsoleClient console;
    if (!ConnectWhenReady(console, pid, kStartLimit)) {
        std::cerr << "bench_console_start: " << options.service << " sent no welcome\n";
        return 1;
    }
    if (!StoreRecords(options, console)) {
        return 1;
    }
    console.Close();

    std::vector<double> starts;
    // run goes from 0 to runs inclusive: with runs = 10 there are 11 starts and the last 10 are
    // kept.
    for (int run = 0; run <= options.runs; ++run) {
        const double took = StartConsoleOnce(options);
        if (took < 0) {
            std::cerr << "bench_console_start: the main window did not show the lists\n";
            return 1;
        }
        if (run > 0) {  // the first start warms up the service's caches and Qt's
            starts.push_back(took);
        }
    }
    PrintStarts(starts);
    if (!MeasureExchanges(options)) {
        return 1;
    }

    // The memory of a console with the lists shown: one more start, kept open.
    console::ConsoleLog log;
    // This last start waits without a time limit and does not read the service settings; the
    // memory is read while the window is still alive.
    console::ConsoleSettings settings;
    console::TQXAppServerResponseClient client(console::kServiceHost, console::kServicePort, log);
    while (!client.connected()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    console::ConsoleContext context{client, log, settings};
    console::MainWindow window(context);
    window.show();
    while (!GridsShowRecords(window, options.phones, options.groups)) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::printf("resident memory with %d phones and %d groups listed: %.1f MB\n", options.phones,
                options.groups, ResidentMegabytes(::getpid()));
    std::fflush(stdout);
    return 0;
}

// The console connects to a fixed host and port, so a service already on that port would be
// measured instead of the one started here. The spawned service is stopped with SIGTERM and reaped
// whatever the result.
int Run(const Options& options) {
    if (ConsolePortTaken()) {
        std::cerr << "bench_console_start: port " << kConsolePort
                  << " is taken; stop that service\n";
        return 1;
    }
    const TemporaryFolder home("zentrana-bench");
    const auto pid = SpawnService(options.service, home.path());
    if (!pid) {
        std::cerr << "bench_console_start: cannot start " << options.service << "\n";
        return 1;
    }
    const int status = Measure(options, *pid);
    ::kill(*pid, SIGTERM);
    ::waitpid(*pid, nullptr, 0);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The platform is set only when QT_QPA_PLATFORM is unset or empty, and before QApplication,
    // which picks its platform when constructed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    // The application object must exist before Run builds any widget.
    QApplication application(argc, argv);
    return RunBenchmark("bench_console_start", kUsage, argc, argv, ParseOptions, Run);
}
