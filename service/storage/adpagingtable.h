#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana {

// An analog-to-digital paging extension: an extension and a device tied to a zone of table zone.
struct ADPagingRecord {
    std::string extension;
    std::string device;
    int zoneid = 0;
    std::string zonename;  // filled by List only
};

// The SQL of table adpaging. Reads return false when the query failed (already logged).
class ADPagingTable {
  public:
    explicit ADPagingTable(TThreadDB& db) : db_(db) {}

    // Extensions whose zone exists, with its name, by device and extension.
    bool List(std::vector<ADPagingRecord>& records);
    // The zone an extension is tied to, looked up by the zone's name.
    bool FindZoneId(const std::string& zonename, std::optional<int>& zoneid);
    bool FindId(const std::string& extension, const std::string& device,
                std::optional<int>& adpagingid);

    DbResult Add(const ADPagingRecord& record);
    DbResult Update(int adpagingid, const ADPagingRecord& record);
    DbResult Remove(const std::string& extension, const std::string& device);

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
