#include "service/commands/testpagecommands.h"

#include <memory>
#include <mutex>
#include <vector>

#include "service/appserver/envelope.h"
#include "service/phones/ciscosendthread.h"
#include "service/storage/pagegroup.h"
#include "service/storage/tablequery.h"

namespace zentrana {

namespace {

constexpr int kTestPageError = -3001;
constexpr const char* kGroupNotFound = "WARNING: Cisco group not found";
constexpr const char* kNoPhones = "WARNING: No Cisco phones are assigned to the selected zone";
constexpr const char* kDatabaseError = "Database error getting Cisco zone. See logs.";

// The most recently started test page; only that one can be stopped by command. A page started
// before it runs to its end on its own.
std::mutex testPageMutex;
std::shared_ptr<TCiscoSendThread> testPage;

void SetTestPage(std::shared_ptr<TCiscoSendThread> page) {
    std::lock_guard lock(testPageMutex);
    testPage = std::move(page);
}

std::shared_ptr<TCiscoSendThread> CurrentTestPage() {
    std::lock_guard lock(testPageMutex);
    return testPage;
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
                          TThreadDB& db) {
    PageGroupQuery query(db);
    const auto group = query.FindGroup(zonename);
    if (!group) {
        return StatusError(kTestPageError, kGroupNotFound);
    }
    const auto phones = query.Phones(group->ciscozoneid);
    if (phones.empty()) {
        return StatusError(kTestPageError, kNoPhones);
    }
    SetTestPage(TCiscoSendThread::CreateIt(SendRecords(phones), group->multicastaddress,
                                           group->multicastport, group->interface, group->ttl,
                                           audiofile, group->volume, false));
    return {};
}

}  // namespace

// The reply does not wait for the page, which runs in the background.
void TestCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const std::string zonename = request.Parameter(0);
    const std::string audiofile = request.Parameter(1);
    try {
        replyBody = StartTestPage(zonename, audiofile, db);
    } catch (const QueryFailed&) {
        replyBody = StatusError(-2009, kDatabaseError);
    }
}

void TestCiscoZoneStop(const QxRequest&, std::string&, TThreadDB&) {
    const auto page = CurrentTestPage();
    if (page && !page->finished()) {
        page->SetStopped();
    }
}

}  // namespace zentrana
