#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/phones/phoneanswer.h"
#include "service/phones/phoneoutcomes.h"
#include "service/storage/pagehistory.h"

namespace zentrana {

// The history of one page as it runs, written on the thread that sends the page (with a database
// session of its own). The page is stored from its first start command; the phones' answers
// arrive on the phone command loop through the callbacks, and Finish stores them with the
// page's end. A database failure is logged and ends the recording; the page itself goes on.
class PageJournal {
  public:
    struct Phone {
        std::string name;
        std::string address;
    };

    // Stores the page as running, with its phones.
    PageJournal(PageBegin begin, std::vector<Phone> phones);
    ~PageJournal();
    PageJournal(const PageJournal&) = delete;
    PageJournal& operator=(const PageJournal&) = delete;

    // Hands the outcome of phone index's start or stop command to the journal; callable from
    // any thread, also after Finish.
    std::function<void(const PhoneOutcome&)> StartCallback(std::size_t index);
    std::function<void(const PhoneOutcome&)> StopCallback(std::size_t index);
    // A phone that got no start command (the page ended first); it gets no stop command either.
    void NoStart(std::size_t index);
    // A phone that got no stop command (its start failed).
    void NoStop(std::size_t index);

    // Waits until every outcome is known (at most until deadline, or not at all when the
    // service is stopping), stores them and the end, and writes the page's log line.
    // callerSilent: a live page ended because its caller sent no audio for too long.
    void Finish(std::int64_t rtpPackets, std::chrono::steady_clock::time_point deadline,
                bool callerSilent = false);

    std::optional<std::int64_t> id() const { return id_; }

  private:
    void Store(const std::function<void(PageHistory&)>& work);

    const PageBegin begin_;
    const std::vector<Phone> phones_;
    std::shared_ptr<PhoneOutcomes> starts_;
    std::shared_ptr<PhoneOutcomes> stops_;
    std::unique_ptr<TThreadDB> db_;
    std::optional<std::int64_t> id_;
    bool finished_ = false;
};

}  // namespace zentrana
