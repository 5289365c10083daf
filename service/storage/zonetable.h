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

// The SQL of table zone. Queries that cannot run throw QueryFailed (tablequery.h).
class ZoneTable {
  public:
    explicit ZoneTable(TThreadDB& db) : db_(db) {}

    // By name.
    std::vector<ZoneRow> List();
    std::optional<int> FindId(const std::string& zonename);
    // Empty when no zone has that name.
    std::string SipCodeOf(const std::string& zonename);

    bool SipCodeUsed(const std::string& sipcode);
    bool SipCodeUsedByOtherZone(const std::string& zonename, const std::string& sipcode);
    // Notification events share the SIP codes of the zones where a database keeps them; a
    // database without a notification table has none.
    bool SipCodeUsedByNotificationEvent(const std::string& sipcode);

    // A new zone is enabled.
    DbResult Insert(const std::string& zonename, const std::string& sipcode);
    DbResult Rename(const std::string& oldname, const std::string& newname,
                    const std::string& sipcode);

  private:
    bool NotificationTableExists();

    TThreadDB& db_;
};

}  // namespace zentrana
