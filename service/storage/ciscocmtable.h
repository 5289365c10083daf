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

// The SQL of table ciscocm. Every method throws DbError when the database fails.
class CiscoCMTable {
  public:
    explicit CiscoCMTable(TThreadDB& db) : db_(db) {}

    bool AddressExists(const std::string& ipaddress);

    void Add(const std::string& ipaddress, int axlport, const std::string& username,
             const std::string& password);
    void Update(const CiscoCMRecord& record);
    void RemoveByAddress(const std::string& ipaddress);

    // Address, port and user name of every call manager, by address. No password.
    std::vector<CiscoCMRecord> List();
    std::optional<CiscoCMRecord> FindByAddress(const std::string& ipaddress);
    // Address, port and credential of every call manager, in the order the table returns them.
    std::vector<CiscoCMRecord> ListWithCredentials();

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
