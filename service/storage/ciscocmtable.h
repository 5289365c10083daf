#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana {

// One row of table ciscocm: a further CUCM server that discovery asks for phone addresses.
struct CiscoCMRecord {
    int ciscocmid = 0;
    std::string ipaddress;
    int axlport = 0;
    std::string username;
    std::string password;
};

// The SQL of table ciscocm. Reads return false when the query failed (already logged).
class CiscoCMTable {
  public:
    explicit CiscoCMTable(TThreadDB& db) : db_(db) {}

    // Throws DbError when the check cannot run.
    bool AddressExists(const std::string& ipaddress);

    DbResult Add(const std::string& ipaddress, int axlport, const std::string& username,
                 const std::string& password);
    DbResult Update(const CiscoCMRecord& record);
    DbResult RemoveByAddress(const std::string& ipaddress);

    // Address, port and user name of every call manager, by address. No password.
    bool List(std::vector<CiscoCMRecord>& records);
    bool FindByAddress(const std::string& ipaddress, std::optional<CiscoCMRecord>& record);

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
