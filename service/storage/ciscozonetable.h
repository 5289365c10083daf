#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana {

// One paging group: where its audio goes and at which volume its phones play it.
struct CiscoZoneRecord {
    std::string zonename;
    std::string multicastaddress;
    int multicastport = 0;
    std::string interface;
    int ttl = 0;
    int volume = 0;
};

// A paging group as the group list shows it.
struct CiscoZoneListRow {
    std::string zonename;
    std::string multicastaddress;
    int multicastport = 0;
};

// A paging group by identity and name.
struct CiscoZoneName {
    int ciscozoneid = 0;
    std::string zonename;
};

// The SQL of table ciscozone. Every method throws DbError when the database fails.
class CiscoZoneTable {
  public:
    explicit CiscoZoneTable(TThreadDB& db) : db_(db) {}

    bool NameExists(const std::string& zonename);
    std::optional<int> FindId(const std::string& zonename);
    std::optional<CiscoZoneRecord> Find(const std::string& zonename);
    // By name.
    std::vector<CiscoZoneListRow> List();
    std::vector<CiscoZoneName> ListNames();

    void Insert(const CiscoZoneRecord& zone);
    void Update(int ciscozoneid, const CiscoZoneRecord& zone);
    void Remove(int ciscozoneid);

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
