#include "service/storage/adpagingtable.h"

#include "service/storage/globaldb.h"

namespace zentrana {

namespace {

std::int64_t Integer(int value) {
    return value;
}

// The integer of the first column of the first row, if there is a row.
std::optional<int> FirstInteger(const DbQuery& query) {
    if (query.Eof()) {
        return std::nullopt;
    }
    return static_cast<int>(query.AsInt(query.Columns().front()));
}

}  // namespace

bool ADPagingTable::List(std::vector<ADPagingRecord>& records) {
    // Both tables have a zoneid column: SQLite wants the one meant named.
    DbQuery query(
        "SELECT extension,device,adpaging.zoneid as zoneid,zonename from adpaging,zone where "
        "adpaging.zoneid=zone.zoneid order by device,extension;");
    if (!db_.DBRunQuery(query)) {
        return false;
    }
    records.clear();
    records.reserve(query.RowCount());
    for (query.First(); !query.Eof(); query.Next()) {
        ADPagingRecord& record = records.emplace_back();
        record.extension = query.AsString("extension");
        record.device = query.AsString("device");
        record.zoneid = static_cast<int>(query.AsInt("zoneid"));
        record.zonename = query.AsString("zonename");
    }
    return true;
}

bool ADPagingTable::FindZoneId(const std::string& zonename, std::optional<int>& zoneid) {
    DbQuery query("select zoneid from zone where zonename=:zonename;");
    query.SetParam("zonename", zonename);
    if (!db_.DBRunQuery(query)) {
        return false;
    }
    zoneid = FirstInteger(query);
    return true;
}

bool ADPagingTable::FindId(const std::string& extension, const std::string& device,
                           std::optional<int>& adpagingid) {
    DbQuery query(
        "select adpagingid from adpaging where extension=:oldextension and device=:olddevice;");
    query.SetParam("oldextension", extension);
    query.SetParam("olddevice", device);
    if (!db_.DBRunQuery(query)) {
        return false;
    }
    adpagingid = FirstInteger(query);
    return true;
}

DbResult ADPagingTable::Add(const ADPagingRecord& record) {
    DbQuery insert("insert into adpaging(adpagingid,extension,device,zoneid) values (" +
                   NextIdentity("adpaging", "adpagingid") + ",:extension,:device,:zoneid);");
    insert.SetParam("extension", record.extension);
    insert.SetParam("device", record.device);
    insert.SetParam("zoneid", Integer(record.zoneid));
    return db_.DBRunCommand(insert);
}

DbResult ADPagingTable::Update(int adpagingid, const ADPagingRecord& record) {
    DbQuery update(
        "update adpaging set extension=:newextension,device=:newdevice,zoneid=:zoneid where "
        "adpagingid=:adpagingid;");
    update.SetParam("newextension", record.extension);
    update.SetParam("newdevice", record.device);
    update.SetParam("zoneid", Integer(record.zoneid));
    update.SetParam("adpagingid", Integer(adpagingid));
    return db_.DBRunCommand(update);
}

DbResult ADPagingTable::Remove(const std::string& extension, const std::string& device) {
    DbQuery remove("delete from adpaging where extension=:extension and device=:device;");
    remove.SetParam("extension", extension);
    remove.SetParam("device", device);
    return db_.DBRunCommand(remove);
}

}  // namespace zentrana
