#pragma once

#include <vector>

#include "service/storage/adpagingtable.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// The analog-to-digital paging extensions with the names of their zones. Throws DbError when the
// database fails.
class ADPagingZoneQuery {
  public:
    explicit ADPagingZoneQuery(TThreadDB& db) : db_(db) {}

    // Extensions whose zone exists, with its name, by device and extension.
    std::vector<ADPagingRecord> List();

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
