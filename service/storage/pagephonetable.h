#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana {

// One row of table pagephone: what one phone of a page answered to its start and stop command.
// phoneindex is the phone's place in the page, from 0. An empty stop outcome: no stop yet.
struct PagePhoneRecord {
    std::int64_t pageid = 0;
    int phoneindex = 0;
    std::string phonename;
    std::string address;
    std::string startoutcome;
    std::string stopoutcome;
    std::string answer;
};

// The stop of phone phoneindex of a page; an answer, when given, replaces the stored one.
struct PagePhoneStopRecord {
    int phoneindex = 0;
    std::string stopoutcome;
    std::optional<std::string> answer;
};

// The SQL of table pagephone. Every method throws DbError when the database fails.
class PagePhoneTable {
  public:
    explicit PagePhoneTable(TThreadDB& db) : db_(db) {}

    // Every record belongs to the same page. A phone stored already gets all its values
    // replaced: a page stores its phones at its start and their answers at its end.
    void Add(const std::vector<PagePhoneRecord>& records);
    // The stop outcome of each phone named, and its answer where one is given.
    void SetStops(std::int64_t pageid, const std::vector<PagePhoneStopRecord>& stops);

    // The page's phones in their order.
    std::vector<PagePhoneRecord> ListOfPage(std::int64_t pageid);

    void RemoveBefore(std::int64_t pageid);

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
