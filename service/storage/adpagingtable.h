#pragma once

#include <optional>
#include <string>

#include "service/storage/threaddb.h"

namespace zentrana {

// An analog-to-digital paging extension: an extension and a device tied to a zone of table zone.
struct ADPagingRecord {
    std::string extension;
    std::string device;
    int zoneid = 0;
    std::string zonename;  // filled by ADPagingZoneQuery only
};

// The SQL of table adpaging. Every method throws DbError when the database fails.
class ADPagingTable {
  public:
    explicit ADPagingTable(TThreadDB& db) : db_(db) {}

    std::optional<int> FindId(const std::string& extension, const std::string& device);

    void Add(const ADPagingRecord& record);
    void Update(int adpagingid, const ADPagingRecord& record);
    void Remove(const std::string& extension, const std::string& device);

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
