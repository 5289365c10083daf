/*
 * Starts and stops Cisco test pages. TestCiscoZone looks up the named group and its phones and
 * checks the audio file. It then asks TestPages to start a send thread for that group's zone, and
 * each refusal becomes a -3001 reply. TestCiscoZoneStop only marks the most recent page as stopped
 * when it has not finished.
 */
#include "service/commands/testpagecommands.h"

#include <vector>

#include "service/audio/wavfilecheck.h"
#include "service/commands/commandreplies.h"
#include "service/commands/componentsettings.h"
#include "service/phones/ciscosendthread.h"
#include "service/protocol/envelope.h"
#include "service/storage/pagegroup.h"

namespace zentrana {

namespace {

constexpr int kTestPageError = -3001;
constexpr const char* kGroupNotFound = "WARNING: Cisco group not found";
constexpr const char* kNoPhones = "WARNING: No Cisco phones are assigned to the selected zone";
constexpr const char* kTooMany =
    "WARNING: Too many test pages are running; try again when one has ended";

// Copies address, credentials, volume and name for each phone, keeping the phones' order.
std::vector<TCiscoPhoneSendRecord> SendRecords(const std::vector<PagePhone>& phones) {
    std::vector<TCiscoPhoneSendRecord> records;
    records.reserve(phones.size());
    for (const auto& phone : phones) {
        records.push_back({phone.phoneip, phone.phoneuser, phone.phonepassword, phone.phonevolume,
                           phone.phonename});
    }
    return records;
}

// Empty when the page was started, otherwise the reply that says why not.
std::string StartTestPage(const std::string& zonename, const std::string& audiofile,
                          const Settings& settings, TThreadDB& db, TestPages& pages) {
    // Checks run in the order group, phones, audio file; the first failure is the reply and
    // nothing is started.
    PageGroupQuery query(db);
    const auto group = query.FindGroup(zonename);
    if (!group) {
        return StatusError(kTestPageError, kGroupNotFound);
    }
    const auto phones = query.Phones(group->ciscozoneid);
    if (phones.empty()) {
        return StatusError(kTestPageError, kNoPhones);
    }
    // The problem text from WavFileProblem is passed on with a "WARNING: " prefix.
    if (const auto problem = WavFileProblem(audiofile)) {
        return StatusError(kTestPageError, "WARNING: " + *problem);
    }
    // The history record marks this as a test page of the zone, with its name and audio file.
    PageBegin history;
    history.kind = PageKind::kTest;
    history.zoneId = group->ciscozoneid;
    history.zoneName = zonename;
    history.wavFile = audiofile;
    // Registration is keyed by the zone id; the lambda supplies the send thread that TestPages
    // holds.
    const auto started = pages.Add(group->ciscozoneid, [&] {
        return TCiscoSendThread::CreateIt(
            SendRecords(phones), group->multicastaddress, group->multicastport, group->interface,
            group->ttl, audiofile, group->volume, false, PageSettingsOf(settings), {}, history);
    });
    // Every Start value is handled: a group already paging and the limit on running test pages
    // each get their own message.
    switch (started) {
        case TestPages::Start::GroupPaging:
            return StatusError(kTestPageError,
                               "WARNING: Cisco group " + zonename + " is already paging");
        case TestPages::Start::TooMany:
            return StatusError(kTestPageError, kTooMany);
        case TestPages::Start::Started:
            break;
    }
    // An empty string stands for success and is what the database work returns as the reply.
    return {};
}

}  // namespace

// The reply does not wait for the page, which runs in the background.
void TestCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                   const SettingsStore& settings, TestPages& pages) {
    const std::string zonename = request.Parameter(0);
    const std::string audiofile = request.Parameter(1);
    replyBody = ReplyOfDatabaseWork(ReadFailure("Cisco zone"), [&] {
        return StartTestPage(zonename, audiofile, settings.Current(), db, pages);
    });
}

// Writes no reply and stops only the latest page; earlier pages keep running.
void TestCiscoZoneStop(const QxRequest&, std::string&, TThreadDB&, TestPages& pages) {
    const auto page = pages.Latest();
    // Nothing happens when there is no page or the latest one has already finished.
    if (page && !page->finished()) {
        page->SetStopped();
    }
}

}  // namespace zentrana
