// bench_pagehistory: time to store the history of a large page and to list the history.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/arguments.h"
#include "bench/benchmain.h"
#include "bench/stats.h"
#include "bench/temporaryfolder.h"
#include "ctl/consoleclient.h"
#include "service/commands/pagehistorycommands.h"
#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/dbtransaction.h"
#include "service/storage/globaldb.h"
#include "service/storage/pagehistory.h"
#include "service/storage/pagetable.h"
#include "service/storage/threaddb.h"

using namespace zentrana;
using namespace zentrana::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Command-line settings; each default stays when its flag is absent. error takes the text
// ReadOptions returns, and ReadOptions sets help.
struct Options {
    int pages = 10000;
    int phones = 1000;
    int runs = 50;
    bool help = false;
    std::string error;
};

constexpr const char* kUsage =
    "Usage: bench_pagehistory [--pages P] [--phones N] [--runs R]\n"
    "\n"
    "Fills the page history of a fresh database in a temporary folder with P ended pages of\n"
    "one phone each, then stores R pages of N phones each as a page sender writes them, in two\n"
    "transactions timed apart: the begin (the page and its phones; the oldest page goes as the\n"
    "history is full) and the finish (every phone's outcomes and the page's end). Then calls the "
    "DEVICEMANAGER command LISTPAGES\n"
    "R times with no count (the newest 50) and R times with count P, and GETPAGE of the newest\n"
    "page R times, in process. Prints the time per call (median, p90, max in milliseconds).\n"
    "\n"
    "  --pages P   pages in the history (default 10000)\n"
    "  --phones N  phones of each timed page (default 1000)\n"
    "  --runs R    timed calls of each kind after two warm-up calls (default 50)\n";

// Each flag's lambda captures options by reference, so a parsed value lands straight in the
// returned struct. ParseNumber bounds are pages 1 to 1000000, phones 1 to 100000 and runs 1 to
// 100000.
Options ParseOptions(int argc, char** argv) {
    Options options;
    options.error = ReadOptions(
        argc, argv,
        {
            {"--pages",
             [&](const std::string& v) { return ParseNumber(v, 1, 1000000, options.pages); }},
            {"--phones",
             [&](const std::string& v) { return ParseNumber(v, 1, 100000, options.phones); }},
            {"--runs",
             [&](const std::string& v) { return ParseNumber(v, 1, 100000, options.runs); }},
        },
        options.help);
    return options;
}

// The zone number is used both as the id and inside the name. The start is the wall-clock time
// when the page is built, so successive pages carry rising start times.
PageBegin TestPage(int zone) {
    PageBegin page;
    page.zoneId = zone;
    page.zoneName = "Building A floor " + std::to_string(zone);
    page.wavFile = "/srv/zentrana/sounds/fire-drill-announcement.wav";
    page.start = std::chrono::system_clock::now();
    return page;
}

// For phone i, the name is SEP0011 followed by 100000+i, and the address is 10.1.(i/256).(i%256).
// For example, i=300 gives SEP0011100300 and 10.1.1.44. Unanswered starts get outcome "sent" and
// an empty answer. Answered starts send every tenth phone (i%10==0) to "phone error 4", but still
// give it the XML response.
std::vector<PagePhoneStart> Starts(int phones, bool answered) {
    std::vector<PagePhoneStart> starts;
    for (int i = 0; i < phones; ++i) {
        starts.push_back({i, "SEP0011" + std::to_string(100000 + i),
                          "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                          !answered     ? "sent"
                          : i % 10 == 0 ? "phone error 4"
                                        : "delivered",
                          !answered ? ""
                                    : "<CiscoIPPhoneResponse><ResponseItem "
                                      "URL=\"RTPMRx:239.1.1.1:20480\" Data=\"Success\" "
                                      "Status=\"0\"/></CiscoIPPhoneResponse>"});
    }
    return starts;
}

// Every phone as a page that has run its course stores it: one phone in ten refused the start
// and got no stop command.
std::vector<PagePhoneRecord> Outcomes(int phones) {
    // Each record copies name, address, outcome and answer from the answered starts. The second
    // outcome is "none" exactly where the index is a multiple of ten, so 1000 phones give 100 such
    // records.
    std::vector<PagePhoneRecord> records;
    for (const auto& start : Starts(phones, true)) {
        records.push_back({0, start.index, start.name, start.address, start.outcome,
                           start.index % 10 == 0 ? "none" : "delivered", start.answer});
    }
    return records;
}

// The capacity equals the number of pages stored, so the history is exactly full when the timed
// part begins. All P pages share one transaction and commit together. Zones cycle through i%40,
// giving 40 distinct zone numbers.
void FillHistory(TThreadDB& db, int pages) {
    PageHistory history(db, static_cast<std::size_t>(pages));
    DbTransaction transaction(db);
    for (int i = 0; i < pages; ++i) {
        const auto page = history.BeginPage(TestPage(i % 40));
        history.RecordStarts(page, Starts(1, true));
        history.EndPage(page, {std::chrono::system_clock::now(), 1, 1, 0, 1500, false});
    }
    transaction.Commit();
}

// The result is a double in milliseconds, so fractions are kept: 1500 microseconds reads as 1.5,
// not 1.
double MillisSince(Clock::time_point began) {
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

// Both vectors grow together once per timed run, so the same index in each refers to the same
// page.
struct StoreTimes {
    std::vector<double> begin;   // the page and its phones, before the first start command
    std::vector<double> finish;  // every phone's outcomes and the page's end
};

// Each phase in one transaction, as a page sender writes it.
StoreTimes TimeStoringPages(TThreadDB& db, const Options& options) {
    // This uses the same capacity as FillHistory, so the history starts full and keeps that limit
    // while the timed pages are added.
    PageHistory history(db, static_cast<std::size_t>(options.pages));
    // The start and outcome lists are built once, before the loop, so building them is never
    // counted in a timing.
    const auto starts = Starts(options.phones, false);
    const auto outcomes = Outcomes(options.phones);
    // With 1000 phones the counts are 1000, 900 and 100. The 100 matches the one-in-ten "none"
    // records made by Outcomes.
    const PageEnding ending{std::chrono::system_clock::now(),
                            options.phones,
                            options.phones - options.phones / 10,
                            options.phones / 10,
                            1500,
                            false};
    StoreTimes times;
    // The loop starts at -2, so the first two pages are warm-up runs and go unrecorded. They are
    // still stored, so runs+2 pages are added in all.
    for (int i = -2; i < options.runs; ++i) {
        auto began = Clock::now();
        // The begin timing includes opening the transaction, BeginPage, RecordStarts and the
        // commit.
        DbTransaction transaction(db);
        const auto page = history.BeginPage(TestPage(i));
        history.RecordStarts(page, starts);
        transaction.Commit();
        const double beginMillis = MillisSince(began);
        // The clock restarts after the commit, and FinishPage runs with no transaction opened
        // here.
        began = Clock::now();
        history.FinishPage(page, outcomes, ending);
        if (i >= 0) {
            times.begin.push_back(beginMillis);
            times.finish.push_back(MillisSince(began));
        }
    }
    return times;
}

using Handler = void (*)(const QxRequest&, std::string&, TThreadDB&);

// The request text is built once. Each run parses a new QxRequest and fills a fresh body, so both
// parsing and building the reply are timed. replyBytes is overwritten on every run and ends up
// holding the last run's size.
std::vector<double> TimeCommand(TThreadDB& db, const char* command, Handler handler,
                                const std::vector<std::string>& parameters, int runs,
                                std::size_t& replyBytes) {
    const std::string text = BuildRequest("DEVICEMANAGER", command, parameters);
    std::vector<double> millis;
    for (int i = -2; i < runs; ++i) {
        const auto began = Clock::now();
        const QxRequest request(text);
        std::string body;
        handler(request, body, db);
        if (i >= 0) {
            millis.push_back(MillisSince(began));
        }
        replyBytes = body.size();
    }
    return millis;
}

// %-34s left-aligns the label in 34 columns so that the figures line up. The figures come from the
// stats helpers over the recorded runs.
void Print(const std::string& what, const std::vector<double>& millis) {
    std::printf("%-34s median %8.2f ms p90 %8.2f ms max %8.2f ms\n", what.c_str(), Median(millis),
                Percentile(millis, 0.9), Maximum(millis));
}

// The program folder is set before InitDatabase, so the database is created inside the temporary
// folder. db lives in an inner block so that it is destroyed before FreeGlobalDatabase runs.
int Run(const Options& options) {
    const TemporaryFolder home("pagehistory");
    SetProgramDir(home.path());
    SetLogOptions({false, true});
    InitDatabase();
    {
        TThreadDB db;
        FillHistory(db, options.pages);
        std::printf("%d pages in the history, %d runs\n", options.pages, options.runs);
        const StoreTimes store = TimeStoringPages(db, options);
        const std::string phones = std::to_string(options.phones) + " phones";
        Print("begin a page of " + phones, store.begin);
        Print("finish a page of " + phones, store.finish);
        std::size_t replyBytes = 0;
        // With no parameters, LISTPAGES uses its own default count.
        const auto newest = TimeCommand(db, "LISTPAGES", ListPages, {}, options.runs, replyBytes);
        Print("LISTPAGES (" + std::to_string(replyBytes) + " bytes)", newest);
        // Passing the history size as the count asks for every stored page.
        const auto all = TimeCommand(db, "LISTPAGES", ListPages, {std::to_string(options.pages)},
                                     options.runs, replyBytes);
        Print("LISTPAGES " + std::to_string(options.pages) + " (" + std::to_string(replyBytes) +
                  " bytes)",
              all);
        // at(0) throws on an empty list. By now at least P+runs+2 pages have been stored. The
        // newest page is the last timed one, so it has the full phone count named in the label.
        const std::string newestPage = std::to_string(PageTable(db).ListNewest(1).at(0).pageid);
        const auto page =
            TimeCommand(db, "GETPAGE", GetPage, {newestPage}, options.runs, replyBytes);
        Print("GETPAGE of " + std::to_string(options.phones) + " phones (" +
                  std::to_string(replyBytes) + " bytes)",
              page);
    }
    FreeGlobalDatabase();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmark("bench_pagehistory", kUsage, argc, argv, ParseOptions, Run);
}
