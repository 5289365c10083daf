// bench_phonelists: service-side time of the two phone lists of a large installation.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/stats.h"
#include "bench/temporaryfolder.h"
#include "ctl/consoleclient.h"
#include "service/axl/ciscoaxlthread.h"
#include "service/axl/discoveryholder.h"
#include "service/commands/devicemanagerfunctions.h"
#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/host/settings.h"
#include "service/host/settingsstore.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/globaldb.h"
#include "service/storage/threaddb.h"
#include "tests/commands/fakesipextensions.h"

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;

namespace {

// The phones value sets both the rows stored in ciscophone and the size of the device list the
// fake discovery returns.
struct Options {
    int phones = 10000;
    int runs = 50;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_phonelists [--phones N] [--runs R]\n"
    "\n"
    "Fills a fresh database in a temporary folder with N phones (half of them taken over\n"
    "from discovery) and gives a fake discovery thread N devices, then calls the\n"
    "DEVICEMANAGER commands LISTCISCOPHONES and LISTAXLPHONES R times each, in process, as\n"
    "a console connection would. Prints the reply size and the time per call (median, p90,\n"
    "max in milliseconds) for each, and the median processor time of the calling thread.\n"
    "\n"
    "  --phones N  stored phones and discovered devices (default 10000)\n"
    "  --runs R    calls per command after two warm-up calls (default 50)\n";

// phones may be 0, which gives an empty table and an empty device list. runs must be at least 1.
Options ParseOptions(int argc, char** argv) {
    Options options;
    options.error = ReadOptions(
        argc, argv,
        {
            {"--phones",
             [&](const std::string& v) { return ParseNumber(v, 0, 1000000, options.phones); }},
            {"--runs",
             [&](const std::string& v) { return ParseNumber(v, 1, 100000, options.runs); }},
        },
        options.help);
    return options;
}

// A discovery thread without network that always has the same device list.
class FixedDiscovery : public TCiscoAXLThread {
  public:
    // The list is moved in once, and GetCurrentPhoneList returns a copy on each call. isloaded is
    // always true, so callers never wait for a load. UpdateConnection and Terminate do nothing.
    explicit FixedDiscovery(TCiscoAXLPhoneList phones) : phones_(std::move(phones)) {}
    void UpdateConnection(const std::string&, int, const std::string&,
                          const std::string&) override {}
    TCiscoAXLPhoneList GetCurrentPhoneList() const override { return phones_; }
    bool isloaded() const override { return true; }
    void Terminate() override {}

  private:
    TCiscoAXLPhoneList phones_;
};

// The format is eight zero-padded uppercase hex digits, so i=255 gives SEP0011000000FF. That is 15
// characters plus the terminator, well inside 32. FillPhones uses the same format, so each odd
// row's axlphonename equals DeviceName of the same number.
std::string DeviceName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "SEP0011%08X", static_cast<unsigned>(i));
    return name;
}

// The address is 10.(i/65536%256).(i/256%256).(i%256), so i=70000 gives 10.1.17.112. The
// description text is the same as the odd rows' axlphonedesc. reserve keeps the vector from
// reallocating while it is filled.
TCiscoAXLPhoneList Devices(int count) {
    TCiscoAXLPhoneList devices;
    devices.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        devices.push_back({DeviceName(i), "Cisco 8845 - Building A room " + std::to_string(i),
                           "10." + std::to_string(i / 65536 % 256) + "." +
                               std::to_string(i / 256 % 256) + "." + std::to_string(i % 256),
                           "Default"});
    }
    return devices;
}

// One statement for all rows: the even ones entered by hand, the odd ones taken over from the
// devices of the same number. Every value is generated here.
void FillPhones(TThreadDB& db, int count) {
    // The recursive CTE yields i = 0 to count-1. Its first SELECT returns nothing when count is 0,
    // so no rows are inserted. Even rows get extension 100000+i and NULL AXL columns, because a
    // CASE without ELSE yields NULL. Odd rows get extension 'AXL' and AXL columns set, so i=3
    // gives SEP001100000003 and 172.16.0.3.
    DbQuery fill(
        "WITH RECURSIVE n(i) AS (SELECT 0 WHERE :count > 0 UNION ALL SELECT i + 1 FROM n WHERE "
        "i + 1 < :count) "
        "INSERT INTO ciscophone(ciscophoneid,phonename,phoneextension,phoneip,phoneuser,"
        "phonepassword,phonevolume,axlphonename,axlphonedesc,axlipaddress) "
        "SELECT i, 'Phone ' || printf('%06d', i), CASE WHEN i % 2 = 1 THEN 'AXL' ELSE "
        "printf('%d', 100000 + i) END, '172.16.' || (i / 256) || '.' || (i % 256), "
        "'admin', 'secret', 50, CASE WHEN i % 2 = 1 THEN printf('SEP0011%08X', i) END, "
        "CASE WHEN i % 2 = 1 THEN 'Cisco 8845 - Building A room ' || i END, "
        "CASE WHEN i % 2 = 1 THEN '172.16.' || (i / 256) || '.' || (i % 256) END FROM n");
    // The count is bound as a 64-bit integer for the :count placeholder.
    fill.SetParam("count", std::int64_t{count});
    db.DBRunCommand(fill);  // a failure ends the benchmark with the database's error
}

// replyBytes is the size of the last reply. millis holds wall time and cpuMillis the calling
// thread's processor time, one entry per timed run at the same index.
struct Figures {
    std::size_t replyBytes = 0;
    std::vector<double> millis;
    std::vector<double> cpuMillis;
};

// Processor time of the calling thread: on a busy machine the wall time also counts the time
// that other programs had the processor.
double ThreadCpuMillis() {
    // Seconds and nanoseconds are combined into milliseconds, so 2 s and 500000 ns give 2000.5.
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Both clocks are read around the request parse and the command. The warm-up runs at i = -2 and -1
// are measured but dropped, and the reply size is kept from the last run.
Figures TimeCommand(TDeviceManagerFunctions& manager, TThreadDB& db, const std::string& command,
                    int runs) {
    const std::string text = BuildRequest("DEVICEMANAGER", command, {});
    Figures figures;
    for (int i = -2; i < runs; ++i) {
        const auto began = Clock::now();
        const double cpuBegan = ThreadCpuMillis();
        const QxRequest request(text);
        std::string body;
        manager.ProcessDeviceManagerCommand(request, body, db);
        const double cpu = ThreadCpuMillis() - cpuBegan;
        const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - began);
        if (i >= 0) {
            figures.millis.push_back(elapsed.count());
            figures.cpuMillis.push_back(cpu);
        }
        figures.replyBytes = body.size();
    }
    return figures;
}

// The processor figure is printed as a median only, next to the wall-time median, p90 and maximum.
void Print(const std::string& command, const Figures& figures) {
    std::printf(
        "%-16s reply %9zu bytes  wall: median %7.2f ms p90 %7.2f ms max %7.2f ms  "
        "cpu: median %7.2f ms\n",
        command.c_str(), figures.replyBytes, Median(figures.millis),
        Percentile(figures.millis, 0.9), Maximum(figures.millis), Median(figures.cpuMillis));
}

// status is never changed from 0 in this function.
int Run(const Options& options) {
    const TemporaryFolder home("phonelists");
    SetProgramDir(home.path());
    SetLogOptions({false, true});
    InitDatabase();
    int status = 0;
    {
        TThreadDB db;
        FillPhones(db, options.phones);
        DiscoveryHolder discovery;
        // Replacing the holder's thread makes the manager see the fixed list of N devices instead
        // of a networked discovery.
        discovery.Replace(std::make_shared<FixedDiscovery>(Devices(options.phones)));
        AuthenticationService authentication;
        TestPages testPages;
        // The settings start from the defaults for the temporary folder, with the ini file inside
        // that same folder.
        SettingsStore settings(DefaultSettings(home.path()), home.path() / "zentrana.ini");
        // No SIP command is timed here: a manager without agents will do.
        test::FakeSipExtensions sip;
        // Every service handed to the manager is declared before it in the same block, so all of
        // them are destroyed after the manager.
        TDeviceManagerFunctions manager(settings, {discovery, authentication, testPages, sip});
        std::printf("%d stored phones, %d discovered devices, %d runs\n", options.phones,
                    options.phones, options.runs);
        // Each string literal is copied into a std::string because TimeCommand and Print take
        // std::string.
        for (const std::string command : {"LISTCISCOPHONES", "LISTAXLPHONES"}) {
            Print(command, TimeCommand(manager, db, command, options.runs));
        }
    }
    // This runs after the block has closed, once db and the manager are gone.
    FreeGlobalDatabase();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_phonelists", kUsage, argc, argv, ParseOptions, Run);
}
