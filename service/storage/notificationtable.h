#pragma once

#include <string>

#include "service/storage/threaddb.h"

namespace zentrana {

// Table notification, where a database keeps notification events; a database without it has
// none. Throws DbError when the database fails.
class NotificationTable {
  public:
    explicit NotificationTable(TThreadDB& db) : db_(db) {}

    // Notification events share the SIP codes of the zones.
    bool SipCodeUsed(const std::string& sipcode);

  private:
    bool TableExists();

    TThreadDB& db_;
};

}  // namespace zentrana
