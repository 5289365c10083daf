#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/storage/pagephonetable.h"
#include "service/storage/threaddb.h"

namespace zentrana {

enum class PageKind { kTest, kLive };

// The start outcome of a phone whose command is out and whose answer is not stored yet, and the
// outcome of a command that was never sent.
inline constexpr const char* kOutcomeSent = "sent";
inline constexpr const char* kNoCommand = "none";

// What is known of a page before its first start command.
struct PageBegin {
    PageKind kind = PageKind::kTest;
    int zoneId = 0;
    std::string zoneName;
    std::string wavFile;       // a test page
    std::string caller;        // a live page: who called
    std::string sipExtension;  // a live page: the extension called
    std::chrono::system_clock::time_point start;
};

// The answer of one phone to its start command. index is the phone's place in the page, from 0;
// its stop names it again.
struct PagePhoneStart {
    int index = 0;
    std::string name;
    std::string address;
    std::string outcome;
    std::string answer;
};

// The answer of one phone to its stop command. An answer, when given, replaces the one kept from
// the start (a stop that failed explains more than the start that succeeded).
struct PagePhoneStop {
    int index = 0;
    std::string outcome;
    std::optional<std::string> answer;
};

struct PageEnding {
    std::chrono::system_clock::time_point end;
    int phones = 0;
    int delivered = 0;
    int failed = 0;
    std::int64_t rtpPackets = 0;  // sent (test page) or forwarded (live page)
    bool cutShort = false;        // ended by the next start after the service died during it
    bool callerSilent = false;    // a live page whose caller sent no audio for too long
};

// Writes the history of pages as they run: a page is in it from its first start command, with the
// state "running" until EndPage. Meant for the thread that sends the page, on its own TThreadDB;
// every call is one transaction of its own, or joins the one open on that connection. Answers
// are cut to what their column holds. Every method throws DbError when the database fails.
class PageHistory {
  public:
    static constexpr std::size_t kKeptPages = 10000;

    // keptPages: how many of the newest pages stay; at least 1.
    explicit PageHistory(TThreadDB& db, std::size_t keptPages = kKeptPages);

    // Stores the page as running and returns its identity. The pages beyond the newest
    // keptPages, with their phones, go in the same transaction.
    std::int64_t BeginPage(const PageBegin& page);
    void RecordStarts(std::int64_t pageId, const std::vector<PagePhoneStart>& phones);
    void RecordStops(std::int64_t pageId, const std::vector<PagePhoneStop>& phones);
    // Stores the end time, the counts and the state "ended" or "cut short".
    void EndPage(std::int64_t pageId, const PageEnding& ending);
    // Stores every phone's outcomes (the pageid of the records is ignored) and the page's end in
    // one transaction, as a page that has run its course does.
    void FinishPage(std::int64_t pageId, std::vector<PagePhoneRecord> phones,
                    const PageEnding& ending);

  private:
    TThreadDB& db_;
    std::size_t keptPages_;
    std::size_t answerLimit_;
};

// The first `limit` characters of UTF-8 text; a character is never split.
std::string CutToCharacters(const std::string& text, std::size_t limit);

}  // namespace zentrana
