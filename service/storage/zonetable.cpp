/*
 * Runs the SQL for table zone: reads map rows through ZoneRowOf, both SIP code checks go through
 * Exists, and the writes run as commands whose result is not returned. Names and codes are bound
 * as parameters; only the next identity is put into the insert text itself.
 */
#include "service/storage/zonetable.h"

#include "service/storage/globaldb.h"

namespace zentrana {

namespace {

ZoneRow ZoneRowOf(const DbQuery& query) {
    return {static_cast<int>(query.AsInt("zoneid")), query.AsString("zonename"),
            query.AsBool("enabled"), query.AsString("sipcode")};
}

}  // namespace

// True when the query yields at least one row; the rows themselves are not read.
bool ZoneTable::Exists(DbQuery& query) {
    db_.DBRunQuery(query);
    return !query.Eof();
}

std::vector<ZoneRow> ZoneTable::List() {
    DbQuery query("select zoneid,zonename,enabled,sipcode from zone order by zonename;");
    db_.DBRunQuery(query);
    std::vector<ZoneRow> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        rows.push_back(ZoneRowOf(query));
    }
    return rows;
}

std::optional<ZoneRow> ZoneTable::FindByCode(const std::string& sipcode) {
    // This early return and sipcode<>'' in the SQL both keep an empty code from matching zones
    // stored with an empty code.
    if (sipcode.empty()) {
        return std::nullopt;
    }
    DbQuery query(
        "select zoneid,zonename,enabled,sipcode from zone where sipcode<>'' and "
        "sipcode=:sipcode;");
    query.SetParam("sipcode", sipcode);
    db_.DBRunQuery(query);
    // Codes are kept unique; should two zones share one, the last row read wins.
    std::optional<ZoneRow> found;
    for (query.First(); !query.Eof(); query.Next()) {
        found = ZoneRowOf(query);
    }
    return found;
}

std::optional<int> ZoneTable::FindId(const std::string& zonename) {
    DbQuery query("select zoneid from zone where zonename=:zonename;");
    query.SetParam("zonename", zonename);
    db_.DBRunQuery(query);
    if (query.Eof()) {
        return std::nullopt;
    }
    return static_cast<int>(query.AsInt("zoneid"));
}

std::string ZoneTable::SipCodeOf(const std::string& zonename) {
    DbQuery query("select sipcode from zone where zonename=:zonename;");
    query.SetParam("zonename", zonename);
    db_.DBRunQuery(query);
    // An empty string stands both for a missing zone and for a zone stored with an empty code.
    return query.Eof() ? std::string() : query.AsString("sipcode");
}

bool ZoneTable::SipCodeUsed(const std::string& sipcode) {
    DbQuery query("select sipcode from zone where sipcode=:value;");
    query.SetParam("value", sipcode);
    return Exists(query);
}

bool ZoneTable::SipCodeUsedByOtherZone(const std::string& zonename, const std::string& sipcode) {
    // The zone is named by its current name, so a zone that keeps its own code during a rename is
    // not reported as a clash with itself.
    DbQuery query("select sipcode from zone where zonename<>:oldname and sipcode=:sipcode;");
    query.SetParam("oldname", zonename);
    query.SetParam("sipcode", sipcode);
    return Exists(query);
}

void ZoneTable::Insert(const std::string& zonename, const std::string& sipcode) {
    // The key is not bound but concatenated from the text NextIdentity returns for table zone and
    // column zoneid.
    DbQuery insert("insert into zone(zoneid,zonename,enabled,sipcode) values (" +
                   NextIdentity("zone", "zoneid") + ",:zonename,true,:sipcode);");
    insert.SetParam("zonename", zonename);
    insert.SetParam("sipcode", sipcode);
    db_.DBRunCommand(insert);
}

void ZoneTable::Rename(const std::string& oldname, const std::string& newname,
                       const std::string& sipcode) {
    // Matches on the old name and overwrites both name and code, so a caller that keeps the code
    // must pass the current one.
    DbQuery update("update zone set zonename=:newname,sipcode=:sipcode where zonename=:oldname;");
    update.SetParam("newname", newname);
    update.SetParam("sipcode", sipcode);
    update.SetParam("oldname", oldname);
    db_.DBRunCommand(update);
}

}  // namespace zentrana
