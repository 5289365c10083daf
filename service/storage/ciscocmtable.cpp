#include "service/storage/ciscocmtable.h"

#include "service/storage/globaldb.h"

namespace zentrana {

namespace {

std::int64_t Integer(int value) {
    return value;
}

}  // namespace

bool CiscoCMTable::AddressExists(const std::string& ipaddress) {
    return db_.DBDuplicateCheck("ciscocm", "ipaddress", ipaddress);
}

DbResult CiscoCMTable::Add(const std::string& ipaddress, int axlport, const std::string& username,
                           const std::string& password) {
    DbQuery insert("insert into ciscocm(ciscocmid,ipaddress,axlport,username,password) values (" +
                   NextIdentity("ciscocm", "ciscocmid") +
                   ",:ipaddress,:port,:username,:password);");
    insert.SetParam("ipaddress", ipaddress);
    insert.SetParam("port", Integer(axlport));
    insert.SetParam("username", username);
    insert.SetParam("password", password);
    return db_.DBRunCommand(insert);
}

DbResult CiscoCMTable::Update(const CiscoCMRecord& record) {
    DbQuery update(
        "update ciscocm set "
        "ipaddress=:ipaddress,axlport=:axlport,username=:username,password=:password where "
        "ciscocmid=:ciscocmid;");
    update.SetParam("ipaddress", record.ipaddress);
    update.SetParam("axlport", Integer(record.axlport));
    update.SetParam("username", record.username);
    update.SetParam("password", record.password);
    update.SetParam("ciscocmid", Integer(record.ciscocmid));
    return db_.DBRunCommand(update);
}

DbResult CiscoCMTable::RemoveByAddress(const std::string& ipaddress) {
    DbQuery remove("delete from ciscocm where ipaddress=:ciscophoneid;");
    remove.SetParam("ciscophoneid", ipaddress);
    return db_.DBRunCommand(remove);
}

bool CiscoCMTable::List(std::vector<CiscoCMRecord>& records) {
    DbQuery query("SELECT ipaddress,axlport,username from ciscocm order by ipaddress");
    if (!db_.DBRunQuery(query)) {
        return false;
    }
    records.clear();
    records.reserve(query.RowCount());
    for (query.First(); !query.Eof(); query.Next()) {
        CiscoCMRecord& record = records.emplace_back();
        record.ipaddress = query.AsString("ipaddress");
        record.axlport = static_cast<int>(query.AsInt("axlport"));
        record.username = query.AsString("username");
    }
    return true;
}

bool CiscoCMTable::FindByAddress(const std::string& ipaddress,
                                 std::optional<CiscoCMRecord>& record) {
    DbQuery query(
        "SELECT ciscocmid,axlport,username,password from ciscocm where ipaddress=:ipaddress;");
    query.SetParam("ipaddress", ipaddress);
    if (!db_.DBRunQuery(query)) {
        return false;
    }
    record.reset();
    if (!query.Eof()) {
        record.emplace();
        record->ciscocmid = static_cast<int>(query.AsInt("ciscocmid"));
        record->ipaddress = ipaddress;
        record->axlport = static_cast<int>(query.AsInt("axlport"));
        record->username = query.AsString("username");
        record->password = query.AsString("password");
    }
    return true;
}

}  // namespace zentrana
