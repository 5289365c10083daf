/*
 * Reads and writes table ciscocm, the call managers with their AXL port and login. Rows are keyed
 * by ipaddress for lookup and removal, and by ciscocmid for Update. List gives only the display
 * columns, while FindByAddress and ListWithCredentials also return the id and password.
 */
#include "service/storage/ciscocmtable.h"

#include <stdexcept>

#include "service/host/qxlogging.h"
#include "service/storage/globaldb.h"

namespace zentrana {

namespace {

// Widens to the 64-bit type that the integer parameters are bound as.
std::int64_t Integer(int value) {
    return value;
}

// Reads every column of the current row; a failing read throws out of here, and
// ListWithCredentials relies on that to skip the row.
CiscoCMRecord CredentialsOf(const DbQuery& query) {
    CiscoCMRecord record;
    record.ciscocmid = static_cast<int>(query.AsInt("ciscocmid"));
    record.ipaddress = query.AsString("ipaddress");
    record.axlport = static_cast<int>(query.AsInt("axlport"));
    record.username = query.AsString("username");
    record.password = query.AsString("password");
    return record;
}

}  // namespace

// True when at least one row has this address.
bool CiscoCMTable::AddressExists(const std::string& ipaddress) {
    DbQuery query("select ipaddress from ciscocm where ipaddress=:value;");
    query.SetParam("value", ipaddress);
    db_.DBRunQuery(query);
    return !query.Eof();
}

void CiscoCMTable::Add(const std::string& ipaddress, int axlport, const std::string& username,
                       const std::string& password) {
    // The new ciscocmid from NextIdentity is written into the statement text; the other values are
    // bound.
    DbQuery insert("insert into ciscocm(ciscocmid,ipaddress,axlport,username,password) values (" +
                   NextIdentity("ciscocm", "ciscocmid") +
                   ",:ipaddress,:port,:username,:password);");
    insert.SetParam("ipaddress", ipaddress);
    insert.SetParam("port", Integer(axlport));
    insert.SetParam("username", username);
    insert.SetParam("password", password);
    db_.DBRunCommand(insert);
}

// The row is found by ciscocmid, so the address can change too.
void CiscoCMTable::Update(const CiscoCMRecord& record) {
    DbQuery update(
        "update ciscocm set "
        "ipaddress=:ipaddress,axlport=:axlport,username=:username,password=:password where "
        "ciscocmid=:ciscocmid;");
    update.SetParam("ipaddress", record.ipaddress);
    update.SetParam("axlport", Integer(record.axlport));
    update.SetParam("username", record.username);
    update.SetParam("password", record.password);
    update.SetParam("ciscocmid", Integer(record.ciscocmid));
    db_.DBRunCommand(update);
}

void CiscoCMTable::RemoveByAddress(const std::string& ipaddress) {
    DbQuery remove("delete from ciscocm where ipaddress=:ipaddress;");
    remove.SetParam("ipaddress", ipaddress);
    db_.DBRunCommand(remove);
}

// Only address, port and user name are selected, so ciscocmid and password are not filled in these
// records; rows come sorted by address.
std::vector<CiscoCMRecord> CiscoCMTable::List() {
    DbQuery query("SELECT ipaddress,axlport,username from ciscocm order by ipaddress");
    db_.DBRunQuery(query);
    std::vector<CiscoCMRecord> records;
    records.reserve(query.RowCount());
    for (query.First(); !query.Eof(); query.Next()) {
        CiscoCMRecord& record = records.emplace_back();
        record.ipaddress = query.AsString("ipaddress");
        record.axlport = static_cast<int>(query.AsInt("axlport"));
        record.username = query.AsString("username");
    }
    return records;
}

std::optional<CiscoCMRecord> CiscoCMTable::FindByAddress(const std::string& ipaddress) {
    DbQuery query(
        "SELECT ciscocmid,axlport,username,password from ciscocm where ipaddress=:ipaddress;");
    query.SetParam("ipaddress", ipaddress);
    db_.DBRunQuery(query);
    // No row with this address gives nullopt.
    if (query.Eof()) {
        return std::nullopt;
    }
    CiscoCMRecord record;
    record.ciscocmid = static_cast<int>(query.AsInt("ciscocmid"));
    // The address is not selected; the one asked for is copied in.
    record.ipaddress = ipaddress;
    record.axlport = static_cast<int>(query.AsInt("axlport"));
    record.username = query.AsString("username");
    record.password = query.AsString("password");
    return record;
}

std::vector<CiscoCMRecord> CiscoCMTable::ListWithCredentials() {
    DbQuery query("SELECT ciscocmid,ipaddress,axlport,username,password from ciscocm");
    db_.DBRunQuery(query);
    std::vector<CiscoCMRecord> records;
    records.reserve(query.RowCount());
    for (query.First(); !query.Eof(); query.Next()) {
        // A row that was edited outside the service may hold no port; the others are still worth
        // asking.
        try {
            records.push_back(CredentialsOf(query));
        } catch (const std::invalid_argument& error) {
            WriteLog("Skipping call manager " + query.AsString("ipaddress") + ": " + error.what());
        }
    }
    return records;
}

}  // namespace zentrana
