#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana {

// A named zone with the SIP code that callers key to page it.
struct ZoneRow {
    int zoneid = 0;
    std::string zonename;
    bool enabled = false;
    std::string sipcode;
};

// The SQL of table zone. Every method throws DbError when the database fails.
class ZoneTable {
  public:
    explicit ZoneTable(TThreadDB& db) : db_(db) {}

    // By name.
    std::vector<ZoneRow> List();
    std::optional<int> FindId(const std::string& zonename);
    // The zone with exactly this SIP code; an empty code names no zone.
    std::optional<ZoneRow> FindByCode(const std::string& sipcode);
    // Empty when no zone has that name.
    std::string SipCodeOf(const std::string& zonename);

    bool SipCodeUsed(const std::string& sipcode);
    bool SipCodeUsedByOtherZone(const std::string& zonename, const std::string& sipcode);

    // A new zone is enabled.
    void Insert(const std::string& zonename, const std::string& sipcode);
    void Rename(const std::string& oldname, const std::string& newname, const std::string& sipcode);

  private:
    bool Exists(DbQuery& query);

    TThreadDB& db_;
};

}  // namespace zentrana
