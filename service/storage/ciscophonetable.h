#pragma once

#include <string>

#include "service/storage/threaddb.h"

namespace zentrana {

// The SQL of table ciscophone.
class CiscoPhoneTable {
  public:
    explicit CiscoPhoneTable(TThreadDB& db) : db_(db) {}

    // True when a phone has exactly this user name and password of its own. Phones with an
    // empty user name or password are commanded with the default credential instead, so an
    // empty user name or password never matches.
    bool UsesCredential(const std::string& user, const std::string& password);

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
