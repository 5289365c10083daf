/*
 * Maintains the rows of ciscophonezone, each linking one ciscozoneid to one ciscophoneid. Removals
 * go by phone, by a list of phones, by group or by the pair, and nothing here touches the phone or
 * group tables themselves.
 */
#include "service/storage/ciscophonezonetable.h"

#include "service/storage/globaldb.h"
#include "service/storage/identitylist.h"

namespace zentrana {

void CiscoPhoneZoneTable::RemovePhone(int ciscophoneid) {
    DbQuery remove("delete from ciscophonezone where ciscophoneid=:ciscophoneid;");
    remove.SetParam("ciscophoneid", std::int64_t{ciscophoneid});
    db_.DBRunCommand(remove);
}

void CiscoPhoneZoneTable::RemovePhones(const std::vector<int>& ciscophoneids) {
    DbQuery remove(
        "delete from ciscophonezone where ciscophoneid in (select value from json_each(:ids));");
    // The same json_each form as CiscoPhoneTable::RemoveAll, so one list of identities clears both
    // tables.
    remove.SetParam("ids", IdentityList(ciscophoneids));
    db_.DBRunCommand(remove);
}

void CiscoPhoneZoneTable::RemoveZone(int ciscozoneid) {
    DbQuery remove("delete from ciscophonezone where ciscozoneid=:ciscozoneid;");
    remove.SetParam("ciscozoneid", std::int64_t{ciscozoneid});
    db_.DBRunCommand(remove);
}

void CiscoPhoneZoneTable::AddMember(int ciscozoneid, int ciscophoneid) {
    // Check and insert are one statement: the select yields no row when the pair already exists,
    // so nothing is inserted; RecordID and ciscophonezoneid both take their values from
    // NextIdentity.
    DbQuery insert(
        "insert into ciscophonezone(RecordID,ciscophonezoneid,ciscozoneid,ciscophoneid) "
        "select " +
        NextIdentity("ciscophonezone", "RecordID") + "," +
        NextIdentity("ciscophonezone", "ciscophonezoneid") +
        ",:zoneid,:device where not exists (select 1 from ciscophonezone where "
        "ciscozoneid=:zoneid and ciscophoneid=:device);");
    insert.SetParam("zoneid", std::int64_t{ciscozoneid});
    insert.SetParam("device", std::int64_t{ciscophoneid});
    db_.DBRunCommand(insert);
}

void CiscoPhoneZoneTable::RemoveMember(int ciscozoneid, int ciscophoneid) {
    DbQuery remove(
        "delete from ciscophonezone where ciscophoneid=:phoneid and ciscozoneid=:ciscozoneid");
    remove.SetParam("phoneid", std::int64_t{ciscophoneid});
    remove.SetParam("ciscozoneid", std::int64_t{ciscozoneid});
    db_.DBRunCommand(remove);
}

}  // namespace zentrana
