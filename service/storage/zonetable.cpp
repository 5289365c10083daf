#include "service/storage/zonetable.h"

#include "service/storage/globaldb.h"
#include "service/storage/tablequery.h"

namespace zentrana {

std::vector<ZoneRow> ZoneTable::List() {
    DbQuery query("select zoneid,zonename,enabled,sipcode from zone order by zonename;");
    OpenQuery(db_, query);
    std::vector<ZoneRow> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        rows.push_back({static_cast<int>(query.AsInt("zoneid")), query.AsString("zonename"),
                        query.AsBool("enabled"), query.AsString("sipcode")});
    }
    return rows;
}

std::optional<int> ZoneTable::FindId(const std::string& zonename) {
    DbQuery query("select zoneid from zone where zonename=:zonename;");
    query.SetParam("zonename", zonename);
    return QueryFirstId(db_, query, "zoneid");
}

std::string ZoneTable::SipCodeOf(const std::string& zonename) {
    DbQuery query("select sipcode from zone where zonename=:zonename;");
    query.SetParam("zonename", zonename);
    OpenQuery(db_, query);
    return query.Eof() ? std::string() : query.AsString("sipcode");
}

bool ZoneTable::SipCodeUsed(const std::string& sipcode) {
    DbQuery query("select sipcode from zone where sipcode=:value;");
    query.SetParam("value", sipcode);
    OpenQuery(db_, query);
    return !query.Eof();
}

bool ZoneTable::SipCodeUsedByOtherZone(const std::string& zonename, const std::string& sipcode) {
    DbQuery query("select sipcode from zone where zonename<>:oldname and sipcode=:sipcode;");
    query.SetParam("oldname", zonename);
    query.SetParam("sipcode", sipcode);
    OpenQuery(db_, query);
    return !query.Eof();
}

bool ZoneTable::SipCodeUsedByNotificationEvent(const std::string& sipcode) {
    if (!NotificationTableExists()) {
        return false;
    }
    DbQuery query("select sipcode from notification where sipcode=:value;");
    query.SetParam("value", sipcode);
    OpenQuery(db_, query);
    return !query.Eof();
}

bool ZoneTable::NotificationTableExists() {
    DbQuery query(
        "select name from sqlite_master where type='table' and name=:name collate nocase;");
    query.SetParam("name", std::string("notification"));
    OpenQuery(db_, query);
    return !query.Eof();
}

DbResult ZoneTable::Insert(const std::string& zonename, const std::string& sipcode) {
    DbQuery insert("insert into zone(zoneid,zonename,enabled,sipcode) values (" +
                   NextIdentity("zone", "zoneid") + ",:zonename,true,:sipcode);");
    insert.SetParam("zonename", zonename);
    insert.SetParam("sipcode", sipcode);
    return db_.DBRunCommand(insert);
}

DbResult ZoneTable::Rename(const std::string& oldname, const std::string& newname,
                           const std::string& sipcode) {
    DbQuery update("update zone set zonename=:newname,sipcode=:sipcode where zonename=:oldname;");
    update.SetParam("newname", newname);
    update.SetParam("sipcode", sipcode);
    update.SetParam("oldname", oldname);
    return db_.DBRunCommand(update);
}

}  // namespace zentrana
