#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana {

// Where a page of a paging group goes.
struct PageGroup {
    int ciscozoneid = 0;
    std::string multicastaddress;
    int multicastport = 0;
    std::string interface;
    int ttl = 0;
    int volume = 0;
    std::string zonename;
};

// One member phone of a page.
struct PagePhone {
    std::string phoneip;
    std::string phoneuser;
    std::string phonepassword;
    // -1 (also for a phone without a stored volume) plays at the group's volume.
    int phonevolume = -1;
    std::string phonename;
};

// The group and the phones of a page, read only. Throws DbError when the database fails.
class PageGroupQuery {
  public:
    explicit PageGroupQuery(TThreadDB& db) : db_(db) {}

    std::optional<PageGroup> FindGroup(const std::string& zonename);
    std::optional<PageGroup> FindGroupById(int ciscozoneid);
    // The group's members in the order the database returns them.
    std::vector<PagePhone> Phones(int ciscozoneid);

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
