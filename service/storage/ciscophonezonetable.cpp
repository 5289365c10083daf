#include "service/storage/ciscophonezonetable.h"

#include "service/storage/globaldb.h"
#include "service/storage/identitylist.h"
#include "service/storage/tablequery.h"

namespace zentrana {

DbResult CiscoPhoneZoneTable::RemovePhone(int ciscophoneid) {
    DbQuery remove("delete from ciscophonezone where ciscophoneid=:ciscophoneid;");
    remove.SetParam("ciscophoneid", std::int64_t{ciscophoneid});
    return db_.DBRunCommand(remove);
}

DbResult CiscoPhoneZoneTable::RemovePhones(const std::vector<int>& ciscophoneids) {
    DbQuery remove(
        "delete from ciscophonezone where ciscophoneid in (select value from json_each(:ids));");
    remove.SetParam("ids", IdentityList(ciscophoneids));
    return db_.DBRunCommand(remove);
}

DbResult CiscoPhoneZoneTable::RemoveZone(int ciscozoneid) {
    DbQuery remove("delete from ciscophonezone where ciscozoneid=:ciscozoneid;");
    remove.SetParam("ciscozoneid", std::int64_t{ciscozoneid});
    return db_.DBRunCommand(remove);
}

std::vector<GroupMember> CiscoPhoneZoneTable::Members(int ciscozoneid) {
    DbQuery query(
        "select cp.phonename phonename,cpz.ciscophoneid ciscophoneid from ciscophonezone "
        "cpz,ciscophone cp where cpz.ciscozoneid=:ciscozoneid and "
        "cp.ciscophoneid=cpz.ciscophoneid order by phonename;");
    query.SetParam("ciscozoneid", std::int64_t{ciscozoneid});
    OpenQuery(db_, query);
    std::vector<GroupMember> members;
    for (query.First(); !query.Eof(); query.Next()) {
        members.push_back(
            {static_cast<int>(query.AsInt("ciscophoneid")), query.AsString("phonename")});
    }
    return members;
}

DbResult CiscoPhoneZoneTable::AddMember(int ciscozoneid, int ciscophoneid) {
    DbQuery insert(
        "insert into ciscophonezone(RecordID,ciscophonezoneid,ciscozoneid,ciscophoneid) "
        "select " +
        NextIdentity("ciscophonezone", "RecordID") + "," +
        NextIdentity("ciscophonezone", "ciscophonezoneid") +
        ",:zoneid,:device where not exists (select 1 from ciscophonezone where "
        "ciscozoneid=:zoneid and ciscophoneid=:device);");
    insert.SetParam("zoneid", std::int64_t{ciscozoneid});
    insert.SetParam("device", std::int64_t{ciscophoneid});
    return db_.DBRunCommand(insert);
}

DbResult CiscoPhoneZoneTable::RemoveMember(int ciscozoneid, int ciscophoneid) {
    DbQuery remove(
        "delete from ciscophonezone where ciscophoneid=:phoneid and ciscozoneid=:ciscozoneid");
    remove.SetParam("phoneid", std::int64_t{ciscophoneid});
    remove.SetParam("ciscozoneid", std::int64_t{ciscozoneid});
    return db_.DBRunCommand(remove);
}

std::optional<int> CiscoPhoneZoneTable::PhoneIdByName(const std::string& phonename) {
    DbQuery query("select ciscophoneid from ciscophone where phonename=:phonename;");
    query.SetParam("phonename", phonename);
    return QueryFirstId(db_, query, "ciscophoneid");
}

std::vector<std::string> CiscoPhoneZoneTable::AllPhoneNames() {
    DbQuery query("select phonename from ciscophone where 1=1");
    OpenQuery(db_, query);
    std::vector<std::string> names;
    for (query.First(); !query.Eof(); query.Next()) {
        names.push_back(query.AsString("phonename"));
    }
    return names;
}

}  // namespace zentrana
