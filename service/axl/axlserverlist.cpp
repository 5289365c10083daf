#include "service/axl/axlserverlist.h"

#include <stdexcept>

#include "service/host/qxlogging.h"

namespace zentrana {

namespace {

TCiscoCMRec ReadCallManager(const DbQuery& query) {
    TCiscoCMRec server;
    server.ipaddress = query.AsString("ipaddress");
    server.axlport = static_cast<int>(query.AsInt("axlport"));
    server.username = query.AsString("username");
    server.password = query.AsString("password");
    return server;
}

}  // namespace

std::vector<TCiscoCMRec> LoadServerList(TThreadDB& db, const TCiscoCMRec& publisher) {
    std::vector<TCiscoCMRec> servers{publisher};
    DbQuery query;
    if (!db.DBRunQuery(query, "SELECT ipaddress,axlport,username,password from ciscocm")) {
        return servers;
    }
    for (query.First(); !query.Eof(); query.Next()) {
        try {
            servers.push_back(ReadCallManager(query));
        } catch (const std::exception& error) {
            WriteLog("CiscoAXLThread: Skipping call manager " + query.AsString("ipaddress") + ": " +
                     error.what());
        }
    }
    return servers;
}

}  // namespace zentrana
