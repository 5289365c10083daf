#include "service/commands/testpagecommands.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "service/commands/commandreplies.h"
#include "service/commands/componentsettings.h"
#include "service/host/globals.h"
#include "service/phones/ciscosendthread.h"
#include "service/protocol/envelope.h"
#include "service/storage/pagegroup.h"

namespace zentrana {

namespace {

constexpr int kTestPageError = -3001;
constexpr const char* kGroupNotFound = "WARNING: Cisco group not found";
constexpr const char* kNoPhones = "WARNING: No Cisco phones are assigned to the selected zone";

// The test pages that have not ended, oldest first. Only the last one can be stopped by
// command; a page started before it runs to its end on its own. Ended pages are let go when the
// next one starts, which joins their threads.
std::mutex testPageMutex;
std::vector<std::shared_ptr<TCiscoSendThread>> testPages;

void SetTestPage(std::shared_ptr<TCiscoSendThread> page) {
    std::vector<std::shared_ptr<TCiscoSendThread>> ended;
    {
        std::lock_guard lock(testPageMutex);
        const auto firstEnded =
            std::stable_partition(testPages.begin(), testPages.end(),
                                  [](const auto& running) { return !running->finished(); });
        ended.assign(std::make_move_iterator(firstEnded), std::make_move_iterator(testPages.end()));
        testPages.erase(firstEnded, testPages.end());
        // Once the stop sequence has taken the pages, a late one is cut short here, so that
        // none is left running after the phone command loop has stopped.
        if (IsServiceStopping()) {
            ended.push_back(std::move(page));
        } else {
            testPages.push_back(std::move(page));
        }
    }
}

std::shared_ptr<TCiscoSendThread> CurrentTestPage() {
    std::lock_guard lock(testPageMutex);
    return testPages.empty() ? nullptr : testPages.back();
}

std::vector<TCiscoPhoneSendRecord> SendRecords(const std::vector<PagePhone>& phones) {
    std::vector<TCiscoPhoneSendRecord> records;
    records.reserve(phones.size());
    for (const auto& phone : phones) {
        records.push_back({phone.phoneip, phone.phoneuser, phone.phonepassword, phone.phonevolume});
    }
    return records;
}

// Empty when the page was started, otherwise the reply that says why not.
std::string StartTestPage(const std::string& zonename, const std::string& audiofile,
                          const Settings& settings, TThreadDB& db) {
    PageGroupQuery query(db);
    const auto group = query.FindGroup(zonename);
    if (!group) {
        return StatusError(kTestPageError, kGroupNotFound);
    }
    const auto phones = query.Phones(group->ciscozoneid);
    if (phones.empty()) {
        return StatusError(kTestPageError, kNoPhones);
    }
    SetTestPage(TCiscoSendThread::CreateIt(
        SendRecords(phones), group->multicastaddress, group->multicastport, group->interface,
        group->ttl, audiofile, group->volume, false, PageSettingsOf(settings)));
    return {};
}

}  // namespace

// The reply does not wait for the page, which runs in the background.
void TestCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                   const SettingsStore& settings) {
    const std::string zonename = request.Parameter(0);
    const std::string audiofile = request.Parameter(1);
    replyBody = ReplyOfDatabaseWork(ReadFailure("Cisco zone"), [&] {
        return StartTestPage(zonename, audiofile, settings.Current(), db);
    });
}

void TestCiscoZoneStop(const QxRequest&, std::string&, TThreadDB&) {
    const auto page = CurrentTestPage();
    if (page && !page->finished()) {
        page->SetStopped();
    }
}

// Each page still stops its phones; the caller waits for that.
void StopTestPages() {
    std::vector<std::shared_ptr<TCiscoSendThread>> pages;
    {
        std::lock_guard lock(testPageMutex);
        pages.swap(testPages);
    }
    pages.clear();
}

}  // namespace zentrana
