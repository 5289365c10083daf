// bench_selectaxl: service-side time of SELECTAXLPHONES for a large number of devices.

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/stats.h"
#include "bench/temporaryfolder.h"
#include "ctl/consoleclient.h"
#include "service/commands/devicemanagerfunctions.h"
#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/host/settings.h"
#include "service/host/settingsstore.h"
#include "service/protocol/envelope.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/globaldb.h"
#include "service/storage/threaddb.h"
#include "tests/commands/fakesipextensions.h"

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Defaults apply when an option is absent; error holds whatever ReadOptions returns, and help is
// set by ReadOptions itself.
struct Options {
    int devices = 40000;
    int runs = 3;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_selectaxl [--devices N] [--runs R]\n"
    "\n"
    "On a fresh database in a temporary folder, calls the DEVICEMANAGER command\n"
    "SELECTAXLPHONES in process, as a console connection would, three times in a row:\n"
    "  take over   N ticked devices, none stored yet: N phones are added\n"
    "  keep        the same N devices again: nothing changes\n"
    "  drop        no device ticked: the N phones and their N group memberships go\n"
    "Each of the R runs starts from an empty database. Prints the time of each step\n"
    "(median and maximum over the runs, in milliseconds) and per device (microseconds).\n"
    "\n"
    "Target: the time per device stays the same as N grows (linear), and 40000 devices\n"
    "are taken over in under 5 s.\n"
    "\n"
    "  --devices N  ticked devices (default 40000)\n"
    "  --runs R     runs (default 3)\n";

// Each handler passes its value to ParseNumber with bounds (devices 1 to 1000000, runs 1 to 1000).
// The lambdas capture options by reference, so they write straight into the struct that is
// returned.
Options ParseOptions(int argc, char** argv) {
    Options options;
    options.error = ReadOptions(
        argc, argv,
        {
            {"--devices",
             [&](const std::string& v) { return ParseNumber(v, 1, 1000000, options.devices); }},
            {"--runs", [&](const std::string& v) { return ParseNumber(v, 1, 1000, options.runs); }},
        },
        options.help);
    return options;
}

// SELECTAXLPHONES as the console sends it: the count, then one element per ticked device.
std::string SelectRequest(int devices) {
    std::string text = BuildRequest("DEVICEMANAGER", "SELECTAXLPHONES", {std::to_string(devices)});
    // The closing tag is cut off so that the ZONE elements land inside the envelope, and it is put
    // back on return. This relies on the text from BuildRequest ending with that tag.
    text.erase(text.rfind("</QXAPPCLIENT>"));
    for (int i = 0; i < devices; ++i) {
        char name[32];
        // Names are SEP0011 followed by i as eight upper-case hex digits, so i = 255 gives
        // SEP00110000000FF and each device name is unique.
        std::snprintf(name, sizeof name, "SEP0011%08X", static_cast<unsigned>(i));
        // The address spreads i over the last three octets. For i = 70000: 70000 / 65536 = 1,
        // 70000 / 256 % 256 = 273 % 256 = 17 and 70000 % 256 = 112, giving 10.1.17.112.
        text += std::string("<ZONE NAME=\"") + name + "\" DESCRIPTION=\"Cisco 8845 - room " +
                std::to_string(i) + "\" IPADDRESS=\"10." + std::to_string(i / 65536 % 256) + "." +
                std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + "\"></ZONE>";
    }
    return text + "</QXAPPCLIENT>";
}

// Milliseconds of one SELECTAXLPHONES; throws when it is not answered with success.
double TimeSelect(TDeviceManagerFunctions& manager, TThreadDB& db, const std::string& text) {
    // The clock starts before the request text is parsed, so parsing the whole request counts
    // toward the time of the step.
    const auto began = Clock::now();
    const QxRequest request(text);
    std::string body;
    manager.ProcessDeviceManagerCommand(request, body, db);
    const auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - began);
    // Any answer other than kStatusOk throws out of RunOnce and Run, so a failed step is never
    // averaged in as a time.
    if (body != kStatusOk) {
        throw std::runtime_error("SELECTAXLPHONES answered " + body);
    }
    return elapsed.count();
}

// Every phone joins group 0, so that dropping the phones also drops memberships.
void JoinEveryPhoneToAGroup(TThreadDB& db) {
    // Each phone's ciscophoneid is used as the record id, the membership id and the phone id, with
    // zone 0, so every stored phone gets exactly one membership.
    DbQuery join(
        "insert into ciscophonezone(RecordID,ciscophonezoneid,ciscozoneid,ciscophoneid) select "
        "ciscophoneid,ciscophoneid,0,ciscophoneid from ciscophone");
    db.DBRunCommand(join);  // a failure ends the benchmark with the database's error
}

struct Steps {
    std::vector<double> takeOver;
    std::vector<double> keep;
    std::vector<double> drop;
};

// Each run gets a new temporary home, points the program dir at it and initialises the database
// there, so every run starts empty. The memberships are added after keep and before drop, so keep
// is timed without them and drop has N of them to remove.
void RunOnce(const std::string& all, const std::string& none, Steps& steps) {
    const TemporaryFolder home("selectaxl");
    SetProgramDir(home.path());
    SetLogOptions({false, true});
    InitDatabase();
    {
        TThreadDB db;
        SettingsStore settings(DefaultSettings(home.path()), home.path() / "zentrana.ini");
        DiscoveryHolder discovery;
        AuthenticationService authentication;
        TestPages testPages;
        // No SIP command is timed here: a manager without agents will do.
        test::FakeSipExtensions sip;
        TDeviceManagerFunctions manager(settings, {discovery, authentication, testPages, sip});
        steps.takeOver.push_back(TimeSelect(manager, db, all));
        steps.keep.push_back(TimeSelect(manager, db, all));
        JoinEveryPhoneToAGroup(db);
        steps.drop.push_back(TimeSelect(manager, db, none));
    }
    // The inner block has ended by now, so the TThreadDB and the manager are gone before the
    // global database is freed.
    FreeGlobalDatabase();
}

// The per-device figure uses the median: median ms * 1000 / devices gives microseconds, so 4000 ms
// for 40000 devices prints 100 us.
void Print(const char* step, const std::vector<double>& millis, int devices) {
    std::printf("%-10s median %9.1f ms  max %9.1f ms  %7.2f us per device\n", step, Median(millis),
                Maximum(millis), Median(millis) * 1000.0 / devices);
}

int Run(const Options& options) {
    // Both requests are built once, outside the runs, so building the text is never timed. The
    // empty request carries the count 0 and no ZONE elements.
    const std::string all = SelectRequest(options.devices);
    const std::string none = SelectRequest(0);
    Steps steps;
    // Each run appends one sample to each of the three vectors, so every vector ends with
    // options.runs entries.
    for (int run = 0; run < options.runs; ++run) {
        RunOnce(all, none, steps);
    }
    std::printf("%d devices, %d runs, request %zu bytes\n", options.devices, options.runs,
                all.size());
    Print("take over", steps.takeOver, options.devices);
    Print("keep", steps.keep, options.devices);
    Print("drop", steps.drop, options.devices);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_selectaxl", kUsage, argc, argv, ParseOptions, Run);
}
