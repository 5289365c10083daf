/*
 * Ends, on a thread of its own at service start, the pages that the database still lists as
 * running. Start reads their ids on the calling thread, then the worker opens its own database
 * session and runs InterruptedPage for each page. For each page, InterruptedPage reads the page
 * and its phones and sends a stop command through TCiscoCommandThread to each phone whose start
 * may have been taken. It then collects the answers through PhoneOutcomes and records the stops
 * and the page's end in PageHistory. Stop, and the destructor through it, join that worker.
 */
#include "service/phones/interruptedpages.h"

#include <chrono>
#include <memory>
#include <vector>

#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/phones/ciscocommandthread.h"
#include "service/phones/phoneoutcomes.h"
#include "service/storage/ciscophonetable.h"
#include "service/storage/dberror.h"
#include "service/storage/pagehistory.h"
#include "service/storage/pagephonetable.h"
#include "service/storage/pagetable.h"

namespace zentrana {

namespace {

// A stop command's connection attempt, then the phone's answer, and a margin for a loop that is
// busy with many phones.
constexpr auto kAnswerWait = TCiscoCommandThread::kConnectTimeout +
                             TCiscoCommandThread::kAnswerTimeout + std::chrono::milliseconds(500);

// The stored start outcome of a phone that took its start; it counts as delivered and as possibly
// playing.
const char* kDelivered = "delivered";

PhoneCredential CredentialOf(CiscoPhoneTable& table, const PagePhoneRecord& phone) {
    // The phone as it is stored now: its password may have changed since the page.
    const auto stored = table.FindByName(phone.phonename);
    // A phone that is no longer stored under this name, or whose stored address differs from the
    // page's, gets an empty user and password rather than another device's credential.
    if (!stored || stored->phoneip != phone.address) {
        return {};
    }
    return {stored->phoneuser, stored->phonepassword};
}

class InterruptedPage {
  public:
    InterruptedPage(TThreadDB& db, std::int64_t pageid, const InterruptedPages::Options& options)
        : db_(db), pageid_(pageid), options_(options) {}

    void End() {
        const auto page = PageTable(db_).Find(pageid_);
        const auto phones = PagePhoneTable(db_).ListOfPage(pageid_);
        const auto outcomes = SendStops(phones);
        // delivered and failed start at 0 and are counted in the loop below; the packet count is 0
        // when the page row can no longer be found.
        PageEnding ending{std::chrono::system_clock::now(),
                          static_cast<int>(phones.size()),
                          0,
                          0,
                          page ? page->rtppackets : 0,
                          true};
        std::vector<PagePhoneStop> stops;
        int stopped = 0;
        for (std::size_t i = 0; i < phones.size(); ++i) {
            const auto& start = phones[i].startoutcome;
            ending.delivered += start == kDelivered ? 1 : 0;
            // Example: start outcomes delivered, sent and rejected give delivered 1 and failed 1,
            // because a phone whose start was sent but never answered counts as neither.
            ending.failed += MayHaveTakenStart(start) ? 0 : 1;
            // An outcome with no value is stored as kNoCommand without answer text and is not
            // counted in stopped.
            if (!outcomes[i]) {
                stops.push_back({phones[i].phoneindex, kNoCommand, std::nullopt});
                continue;
            }
            ++stopped;
            // The phone's answer text is kept only when the stop was not delivered.
            stops.push_back({phones[i].phoneindex, OutcomeText(*outcomes[i]),
                             outcomes[i]->kind == PhoneOutcomeKind::Delivered
                                 ? std::nullopt
                                 : std::optional(outcomes[i]->answer)});
        }
        PageHistory history(db_);
        history.RecordStops(pageid_, stops);
        history.EndPage(pageid_, ending);
        WriteLog("Page " + std::to_string(pageid_) + " to group " +
                 (page ? page->zonename : std::string()) +
                 " was cut short when the service stopped: stop sent to " +
                 std::to_string(stopped) + " of " + std::to_string(phones.size()) + " phones");
    }

  private:
    // One outcome slot per phone, in the order of phones, so End can pair outcomes with phones by
    // position.
    PhoneOutcomes::Outcomes SendStops(const std::vector<PagePhoneRecord>& phones) {
        const auto outcomes = PhoneOutcomes::Create(phones.size());
        CiscoPhoneTable table(db_);
        for (std::size_t i = 0; i < phones.size(); ++i) {
            if (!MayHaveTakenStart(phones[i].startoutcome)) {
                outcomes->Skip(i);
                continue;
            }
            const PhoneCredential own = CredentialOf(table, phones[i]);
            TCiscoCommandThread::CreateStop(phones[i].address, own.user, own.password,
                                            options_.defaultCredential, options_.phonePort,
                                            outcomes->Callback(i))
                ->SetStopped();
        }
        // When the service is already stopping, nothing waits and whatever has arrived is
        // returned; otherwise the wait ends kAnswerWait from now.
        if (IsServiceStopping()) {
            return outcomes->Current();
        }
        return outcomes->WaitAll(std::chrono::steady_clock::now() + kAnswerWait);
    }

    TThreadDB& db_;
    const std::int64_t pageid_;
    const InterruptedPages::Options& options_;
};

std::vector<std::int64_t> ListInterruptedPages() {
    try {
        TThreadDB db;
        return PageTable(db).ListRunning();
    } catch (const DbError&) {
        // The database layer has logged it; the pages stay marked running until the next start.
    }
    return {};
}

void EndInterruptedPages(const std::vector<std::int64_t>& pages,
                         const InterruptedPages::Options& options) {
    try {
        TThreadDB db;
        for (const std::int64_t pageid : pages) {
            // All pages share one session and run one after another; a DbError thrown for one page
            // leaves that page and every later page in the list marked running.
            InterruptedPage(db, pageid, options).End();
        }
    } catch (const DbError&) {
        // The database layer has logged it; the pages stay marked running until the next start.
    } catch (const std::exception& error) {
        WriteLog(std::string("Interrupted pages: ") + error.what());
    }
}

}  // namespace

bool MayHaveTakenStart(const std::string& startoutcome) {
    return startoutcome == kDelivered || startoutcome == kOutcomeSent;
}

void InterruptedPages::Start(Options options) {
    Stop();
    // Read before anything can page, so that no page of this run is taken for one of them.
    auto pages = ListInterruptedPages();
    if (pages.empty()) {
        return;
    }
    // InterruptedPage keeps a reference to options, which lives in this lambda for as long as the
    // thread runs.
    worker_ = std::jthread([pages = std::move(pages), options = std::move(options)] {
        EndInterruptedPages(pages, options);
    });
}

void InterruptedPages::Stop() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

}  // namespace zentrana
