#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana {

// States of a page in the history: still sending, ended, or ended by the next start after the
// service died during it.
inline constexpr const char* kPageRunning = "running";
inline constexpr const char* kPageEnded = "ended";
inline constexpr const char* kPageCutShort = "cut short";
// A live page that ended because no audio came from its caller for the media time-out.
inline constexpr const char* kPageCallerSilent = "caller silent";

// One row of table page. A test page has a WAV file; a live page has a caller and the SIP
// extension it called. Times are UTC text with milliseconds; the end time is empty while the
// page runs.
struct PageRecord {
    std::int64_t pageid = 0;
    std::string kind;  // "test" or "live"
    std::string state;
    int ciscozoneid = 0;
    std::string zonename;
    std::string wavfile;
    std::string caller;
    std::string sipextension;
    std::string starttime;
    std::string endtime;
    int phones = 0;
    int delivered = 0;
    int failed = 0;
    std::int64_t rtppackets = 0;
};

// The SQL of table page. Every method throws DbError when the database fails.
class PageTable {
  public:
    explicit PageTable(TThreadDB& db) : db_(db) {}

    // Stores a new page under the next identity (pageid of the record is ignored) and returns
    // that identity.
    std::int64_t Add(const PageRecord& record);
    // Stores the page's end: state, end time and counts.
    void Finish(const PageRecord& record);

    // The newest pages first, at most count of them.
    std::vector<PageRecord> ListNewest(std::size_t count);
    std::optional<PageRecord> Find(std::int64_t pageid);
    // Identities of the pages still marked running, oldest first.
    std::vector<std::int64_t> ListRunning();

    // The identity of the oldest of the newest `keep` pages (keep at least 1); nothing when
    // there are fewer pages than that.
    std::optional<std::int64_t> OldestKept(std::size_t keep);
    void RemoveBefore(std::int64_t pageid);

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
