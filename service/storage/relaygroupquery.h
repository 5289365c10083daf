#pragma once

#include <optional>
#include <string>

#include "service/storage/pagegroup.h"
#include "service/storage/threaddb.h"
#include "service/storage/zonetable.h"

namespace zentrana {

// What a live page reads besides the group's phones (PageGroupQuery::Phones): a paging group by
// its id, and the zone whose SIP code a caller keyed. Throws DbError when the database fails.
class RelayGroupQuery {
  public:
    explicit RelayGroupQuery(TThreadDB& db) : db_(db) {}

    std::optional<PageGroup> FindGroupById(int ciscozoneid);
    // The zone with exactly this SIP code; an empty code names no zone.
    std::optional<ZoneRow> FindZoneByCode(const std::string& sipcode);

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
