#pragma once

#include <string>
#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana {

// A phone that belongs to a paging group.
struct GroupMember {
    int ciscophoneid = 0;
    std::string phonename;
};

// The phones of paging groups, read from the memberships and the phones together. Throws
// DbError when the database fails.
class ZoneMemberQuery {
  public:
    explicit ZoneMemberQuery(TThreadDB& db) : db_(db) {}

    // Members whose phone still exists, by phone name.
    std::vector<GroupMember> Members(int ciscozoneid);

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
