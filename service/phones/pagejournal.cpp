#include "service/phones/pagejournal.h"

#include <condition_variable>
#include <thread>

#include "service/host/globals.h"
#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

constexpr const char* kPending = "sent";
constexpr const char* kNoStop = "none";

bool Took(const std::optional<PhoneOutcome>& outcome) {
    return outcome && outcome->kind == PhoneOutcomeKind::Delivered;
}

}  // namespace

// What the phones answered so far; filled on the phone command loop.
struct PageJournal::Answers {
    explicit Answers(std::size_t phones)
        : starts(phones), stops(phones), stopExpected(phones, true) {}

    bool AllKnownLocked() const {
        for (std::size_t i = 0; i < starts.size(); ++i) {
            if (!starts[i] || (stopExpected[i] && !stops[i])) {
                return false;
            }
        }
        return true;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<PhoneOutcome>> starts;
    std::vector<std::optional<PhoneOutcome>> stops;
    std::vector<bool> stopExpected;
};

PageJournal::PageJournal(PageBegin begin, std::vector<Phone> phones)
    : begin_(std::move(begin)),
      phones_(std::move(phones)),
      answers_(std::make_shared<Answers>(phones_.size())) {
    Store([this](PageHistory& history) {
        id_ = history.BeginPage(begin_);
        std::vector<PagePhoneStart> starts;
        for (std::size_t i = 0; i < phones_.size(); ++i) {
            starts.push_back(
                {static_cast<int>(i), phones_[i].name, phones_[i].address, kPending, {}});
        }
        history.RecordStarts(*id_, starts);
    });
}

PageJournal::~PageJournal() = default;

std::function<void(const PhoneOutcome&)> PageJournal::StartCallback(std::size_t index) {
    return [answers = answers_, index](const PhoneOutcome& outcome) {
        {
            std::lock_guard lock(answers->mutex);
            answers->starts[index] = outcome;
        }
        answers->changed.notify_all();
    };
}

std::function<void(const PhoneOutcome&)> PageJournal::StopCallback(std::size_t index) {
    return [answers = answers_, index](const PhoneOutcome& outcome) {
        {
            std::lock_guard lock(answers->mutex);
            answers->stops[index] = outcome;
        }
        answers->changed.notify_all();
    };
}

void PageJournal::NoStop(std::size_t index) {
    {
        std::lock_guard lock(answers_->mutex);
        answers_->stopExpected[index] = false;
    }
    answers_->changed.notify_all();
}

void PageJournal::Store(const std::function<void(PageHistory&)>& work) {
    if (finished_) {
        return;
    }
    try {
        if (!db_) {
            db_ = std::make_unique<TThreadDB>();
        }
        PageHistory history(*db_);
        work(history);
    } catch (const std::exception& error) {
        WriteLog(std::string("Page history: ") + error.what());
        finished_ = true;
    }
}

void PageJournal::Finish(std::int64_t rtpPackets, std::chrono::steady_clock::time_point deadline) {
    std::vector<std::optional<PhoneOutcome>> starts;
    std::vector<std::optional<PhoneOutcome>> stops;
    {
        std::unique_lock lock(answers_->mutex);
        if (ServiceStopping.load(std::memory_order_acquire) == 0) {
            answers_->changed.wait_until(lock, deadline,
                                         [this] { return answers_->AllKnownLocked(); });
        }
        starts = answers_->starts;
        stops = answers_->stops;
    }
    PageEnding ending{std::chrono::system_clock::now(),
                      static_cast<int>(phones_.size()),
                      0,
                      0,
                      rtpPackets,
                      false};
    std::vector<PagePhoneStart> startRows;
    std::vector<PagePhoneStop> stopRows;
    for (std::size_t i = 0; i < phones_.size(); ++i) {
        const PhoneOutcome start = starts[i].value_or(PhoneOutcome{});
        (Took(starts[i]) ? ending.delivered : ending.failed) += 1;
        startRows.push_back({static_cast<int>(i), phones_[i].name, phones_[i].address,
                             OutcomeText(start), start.answer});
        const bool stopped = stops[i].has_value();
        stopRows.push_back(
            {static_cast<int>(i), stopped ? OutcomeText(*stops[i]) : kNoStop,
             stopped && !Took(stops[i]) ? std::optional(stops[i]->answer) : std::nullopt});
    }
    Store([&](PageHistory& history) {
        if (!id_) {
            return;
        }
        history.RecordStarts(*id_, startRows);
        history.RecordStops(*id_, stopRows);
        history.EndPage(*id_, ending);
        WriteLog("Page " + std::to_string(*id_) + " to group " + begin_.zoneName + ": " +
                 std::to_string(ending.delivered) + " of " + std::to_string(ending.phones) +
                 " phones took it");
    });
    finished_ = true;
}

}  // namespace zentrana
