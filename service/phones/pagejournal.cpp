/*
 * Records one page in the history while it runs. The constructor stores the page as begun, with
 * each phone's start marked as sent. Start and stop outcomes then arrive through callbacks into
 * two PhoneOutcomes collections, indexed by phone. Finish gathers them, builds one row per phone
 * and stores the rows with the page's end. Store runs each database step on a session opened on
 * first use, and it does nothing after a failure or after Finish.
 */
#include "service/phones/pagejournal.h"

#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/storage/dbtransaction.h"

namespace zentrana {

namespace {

bool Took(const std::optional<PhoneOutcome>& outcome) {
    return outcome && outcome->kind == PhoneOutcomeKind::Delivered;
}

}  // namespace

PageJournal::PageJournal(PageBegin begin, std::vector<Phone> phones)
    : begin_(std::move(begin)),
      phones_(std::move(phones)),
      starts_(PhoneOutcomes::Create(phones_.size())),
      stops_(PhoneOutcomes::Create(phones_.size())) {
    Store([this](PageHistory& history) {
        // The page and its start rows are committed together, so a failure leaves no page stored
        // without its phones.
        DbTransaction transaction(*db_);
        id_ = history.BeginPage(begin_);
        std::vector<PagePhoneStart> starts;
        for (std::size_t i = 0; i < phones_.size(); ++i) {
            starts.push_back(
                {static_cast<int>(i), phones_[i].name, phones_[i].address, kOutcomeSent, {}});
        }
        history.RecordStarts(*id_, starts);
        transaction.Commit();
    });
}

PageJournal::~PageJournal() = default;

std::function<void(const PhoneOutcome&)> PageJournal::StartCallback(std::size_t index) {
    return starts_->Callback(index);
}

std::function<void(const PhoneOutcome&)> PageJournal::StopCallback(std::size_t index) {
    return stops_->Callback(index);
}

void PageJournal::NoStart(std::size_t index) {
    starts_->Skip(index);
    stops_->Skip(index);
}

void PageJournal::NoStop(std::size_t index) {
    stops_->Skip(index);
}

void PageJournal::Store(const std::function<void(PageHistory&)>& work) {
    if (finished_) {
        return;
    }
    try {
        if (!db_) {
            // Opened with stopping allowed, so Finish can still write the page's end while the
            // service shuts down.
            db_ = std::make_unique<TThreadDB>(TThreadDB::DuringStop::Allowed);
        }
        PageHistory history(*db_);
        work(history);
    } catch (const std::exception& error) {
        WriteLog(std::string("Page history: ") + error.what());
        // After one failure, every later Store, including the one in Finish, is skipped.
        finished_ = true;
    }
}

void PageJournal::Finish(std::int64_t rtpPackets, std::chrono::steady_clock::time_point deadline,
                         bool callerSilent) {
    // Once the service is stopping nothing waits; an outcome that has not arrived has no value and
    // counts as failed.
    const bool wait = ServiceStopping.load(std::memory_order_acquire) == 0;
    const auto starts = wait ? starts_->WaitAll(deadline) : starts_->Current();
    const auto stops = wait ? stops_->WaitAll(deadline) : stops_->Current();
    PageEnding ending{std::chrono::system_clock::now(),
                      static_cast<int>(phones_.size()),
                      0,
                      0,
                      rtpPackets,
                      false,
                      callerSilent};
    std::vector<PagePhoneRecord> rows;
    rows.reserve(phones_.size());
    for (std::size_t i = 0; i < phones_.size(); ++i) {
        const PhoneOutcome start = starts[i].value_or(PhoneOutcome{});
        (Took(starts[i]) ? ending.delivered : ending.failed) += 1;
        const bool stopped = stops[i].has_value();
        // A stop that failed explains more than the start that succeeded.
        const bool stopExplains = stopped && !Took(stops[i]);
        // Example: start delivered and stop rejected store the stop's answer; start and stop both
        // delivered store the start's answer. A skipped start is stored as kNoCommand rather than
        // as the text of an empty outcome.
        rows.push_back({0, static_cast<int>(i), phones_[i].name, phones_[i].address,
                        starts_->Skipped(i) ? kNoCommand : OutcomeText(start),
                        stopped ? OutcomeText(*stops[i]) : kNoCommand,
                        stopExplains ? stops[i]->answer : start.answer});
    }
    Store([&](PageHistory& history) {
        // Without an id the page was never stored, so there is no row to finish.
        if (!id_) {
            return;
        }
        history.FinishPage(*id_, std::move(rows), ending);
        WriteLog("Page " + std::to_string(*id_) + " to group " + begin_.zoneName + ": " +
                 std::to_string(ending.delivered) + " of " + std::to_string(ending.phones) +
                 " phones took it");
    });
    // Set however Store went, so any later Store does nothing.
    finished_ = true;
}

}  // namespace zentrana
