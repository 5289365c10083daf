#include "service/axl/axlserverlist.h"

#include "service/storage/ciscocmtable.h"

namespace zentrana {

namespace {

TCiscoCMRec ServerOf(const CiscoCMRecord& record) {
    TCiscoCMRec server;
    server.ipaddress = record.ipaddress;
    server.axlport = record.axlport;
    server.username = record.username;
    server.password = record.password;
    return server;
}

}  // namespace

std::vector<TCiscoCMRec> LoadServerList(TThreadDB& db, const TCiscoCMRec& publisher) {
    std::vector<TCiscoCMRec> servers{publisher};
    try {
        for (const CiscoCMRecord& record : CiscoCMTable(db).ListWithCredentials()) {
            servers.push_back(ServerOf(record));
        }
    } catch (const DbError&) {
        // Logged by the database layer; the publisher alone still answers for most phones.
    }
    return servers;
}

}  // namespace zentrana
