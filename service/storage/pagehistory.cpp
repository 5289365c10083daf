/*
 * Turns page events into rows of tables page and pagephone. BeginPage stores a running page and
 * prunes old ones, RecordStarts and RecordStops store each phone's answers, and EndPage or
 * FinishPage close the page with its state and counts. Each public write opens a DbTransaction and
 * commits it; EndPage opens none, so FinishPage's phones and end share one. Answers are cut with
 * CutToCharacters to the limit the schema gives pagephone.answer, or 200 when it gives none.
 */
#include "service/storage/pagehistory.h"

#include <algorithm>

#include "service/storage/dbtransaction.h"
#include "service/storage/pagephonetable.h"
#include "service/storage/pagetable.h"
#include "service/storage/pagetime.h"
#include "service/storage/schema.h"

namespace zentrana {

namespace {

const char* KindText(PageKind kind) {
    return kind == PageKind::kLive ? "live" : "test";
}

// UTF-8 continuation bytes look like 10xxxxxx; the 0xC0 mask keeps those top two bits.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

PageRecord RunningPage(const PageBegin& page) {
    PageRecord record;
    record.kind = KindText(page.kind);
    record.state = kPageRunning;
    record.ciscozoneid = page.zoneId;
    record.zonename = page.zoneName;
    record.wavfile = page.wavFile;
    record.caller = page.caller;
    record.sipextension = page.sipExtension;
    record.starttime = PageTimeText(page.start);
    return record;
}

}  // namespace

// Counts lead bytes and cuts before the one that would be character limit+1, so no continuation
// byte is split off. For "héllo" with limit 2, the 'l' at byte 3 is the third lead byte, giving
// "hé". A limit of 0 gives "".
std::string CutToCharacters(const std::string& text, std::size_t limit) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsContinuationByte(text[i]) && characters++ == limit) {
            return text.substr(0, i);
        }
    }
    return text;
}

// A keptPages of 0 becomes 1, and the answer limit is read once, here.
PageHistory::PageHistory(TThreadDB& db, std::size_t keptPages)
    : db_(db),
      keptPages_(std::max<std::size_t>(keptPages, 1)),
      answerLimit_(TextColumnLimit("pagephone", "answer").value_or(200)) {}

std::int64_t PageHistory::BeginPage(const PageBegin& page) {
    DbTransaction transaction(db_);
    PageTable pages(db_);
    const std::int64_t pageId = pages.Add(RunningPage(page));
    // When OldestKept returns an id, pagephone rows with a smaller pageid go first, then the
    // pages, inside the transaction of the new page.
    if (const auto oldestKept = pages.OldestKept(keptPages_)) {
        PagePhoneTable(db_).RemoveBefore(*oldestKept);
        pages.RemoveBefore(*oldestKept);
    }
    transaction.Commit();
    return pageId;
}

void PageHistory::RecordStarts(std::int64_t pageId, const std::vector<PagePhoneStart>& phones) {
    std::vector<PagePhoneRecord> records;
    records.reserve(phones.size());
    for (const auto& phone : phones) {
        // The stop outcome starts empty, which means no stop yet.
        records.push_back({pageId, phone.index, phone.name, phone.address, phone.outcome, "",
                           CutToCharacters(phone.answer, answerLimit_)});
    }
    DbTransaction transaction(db_);
    PagePhoneTable(db_).Add(records);
    transaction.Commit();
}

void PageHistory::RecordStops(std::int64_t pageId, const std::vector<PagePhoneStop>& phones) {
    std::vector<PagePhoneStopRecord> stops;
    stops.reserve(phones.size());
    for (const auto& phone : phones) {
        std::optional<std::string> answer;
        // An absent answer stays null, so SetStops keeps the stored one.
        if (phone.answer) {
            answer = CutToCharacters(*phone.answer, answerLimit_);
        }
        stops.push_back({phone.index, phone.outcome, std::move(answer)});
    }
    DbTransaction transaction(db_);
    PagePhoneTable(db_).SetStops(pageId, stops);
    transaction.Commit();
}

void PageHistory::FinishPage(std::int64_t pageId, std::vector<PagePhoneRecord> phones,
                             const PageEnding& ending) {
    // pageid is overwritten because Add writes every record under the first record's pageid.
    for (auto& phone : phones) {
        phone.pageid = pageId;
        phone.answer = CutToCharacters(phone.answer, answerLimit_);
    }
    DbTransaction transaction(db_);
    PagePhoneTable(db_).Add(phones);
    EndPage(pageId, ending);
    transaction.Commit();
}

void PageHistory::EndPage(std::int64_t pageId, const PageEnding& ending) {
    PageRecord record;
    record.pageid = pageId;
    // cutShort wins when both flags are set.
    record.state = ending.cutShort       ? kPageCutShort
                   : ending.callerSilent ? kPageCallerSilent
                                         : kPageEnded;
    record.endtime = PageTimeText(ending.end);
    record.phones = ending.phones;
    record.delivered = ending.delivered;
    record.failed = ending.failed;
    record.rtppackets = ending.rtpPackets;
    PageTable(db_).Finish(record);
}

}  // namespace zentrana
