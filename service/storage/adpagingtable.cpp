/*
 * Runs the insert, update, lookup and delete statements of table adpaging on the given TThreadDB,
 * binding each value as a named parameter. Rows are found either by the extension and device pair
 * or by adpagingid.
 */
#include "service/storage/adpagingtable.h"

#include "service/storage/globaldb.h"

namespace zentrana {

namespace {

// Widens to the 64-bit type that the integer parameters are bound as.
std::int64_t Integer(int value) {
    return value;
}

}  // namespace

std::optional<int> ADPagingTable::FindId(const std::string& extension, const std::string& device) {
    DbQuery query(
        "select adpagingid from adpaging where extension=:oldextension and device=:olddevice;");
    query.SetParam("oldextension", extension);
    query.SetParam("olddevice", device);
    db_.DBRunQuery(query);
    // No row with this extension and device gives nullopt.
    if (query.Eof()) {
        return std::nullopt;
    }
    return static_cast<int>(query.AsInt("adpagingid"));
}

void ADPagingTable::Add(const ADPagingRecord& record) {
    // The new id comes from NextIdentity and is written into the statement text; the other values
    // are bound.
    DbQuery insert("insert into adpaging(adpagingid,extension,device,zoneid) values (" +
                   NextIdentity("adpaging", "adpagingid") + ",:extension,:device,:zoneid);");
    insert.SetParam("extension", record.extension);
    insert.SetParam("device", record.device);
    insert.SetParam("zoneid", Integer(record.zoneid));
    db_.DBRunCommand(insert);
}

// Matching by id lets the extension and device themselves be changed.
void ADPagingTable::Update(int adpagingid, const ADPagingRecord& record) {
    DbQuery update(
        "update adpaging set extension=:newextension,device=:newdevice,zoneid=:zoneid where "
        "adpagingid=:adpagingid;");
    update.SetParam("newextension", record.extension);
    update.SetParam("newdevice", record.device);
    update.SetParam("zoneid", Integer(record.zoneid));
    update.SetParam("adpagingid", Integer(adpagingid));
    db_.DBRunCommand(update);
}

void ADPagingTable::Remove(const std::string& extension, const std::string& device) {
    DbQuery remove("delete from adpaging where extension=:extension and device=:device;");
    remove.SetParam("extension", extension);
    remove.SetParam("device", device);
    db_.DBRunCommand(remove);
}

}  // namespace zentrana
