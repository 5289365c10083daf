#pragma once

#include "service/storage/threaddb.h"

namespace zentrana {

// Table zoneplayer: the named players of a zone. Rows refer to their zone by its identity, so
// whoever removes a zone removes its rows too.
class ZonePlayerTable {
  public:
    explicit ZonePlayerTable(TThreadDB& db) : db_(db) {}

    DbResult RemoveZone(int zoneid);

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
