/*
 * Maps rows of table localsip to LocalSipRow and back. List reads every row through RowOf, while
 * Insert and Update bind the same non-key columns through SetRowParams. Exists, Update and Remove
 * find a row by its extension. Each method builds a DbQuery with named parameters and runs it on
 * the TThreadDB the table was built with: reads go through DBRunQuery, changes through
 * DBRunCommand.
 */
#include "service/storage/localsiptable.h"

#include <cstdint>

#include "service/storage/globaldb.h"

namespace zentrana {

namespace {

// Gives ints the std::int64_t type that integer parameters are bound with here.
std::int64_t Integer(int value) {
    return value;
}

// Booleans are stored as 1 or 0.
std::int64_t Flag(bool value) {
    return value ? 1 : 0;
}

// Reads the current row by column name, so it may only be called while the query is not at Eof.
LocalSipRow RowOf(const DbQuery& query) {
    LocalSipRow row;
    row.sipextension = query.AsString("sipextension");
    row.sippassword = query.AsString("sippassword");
    row.usedefaultserver = query.AsBool("usedefaultserver");
    row.sipserverip = query.AsString("sipserverip");
    // Columns without a value read as 0 (ports) or -1 (no group), as a row edited outside the
    // service may hold none.
    row.sipserverport =
        query.IsNull("sipserverport") ? 0 : static_cast<int>(query.AsInt("sipserverport"));
    row.siplocalport =
        query.IsNull("siplocalport") ? 0 : static_cast<int>(query.AsInt("siplocalport"));
    row.zoneid = query.IsNull("zoneid") ? -1 : static_cast<int>(query.AsInt("zoneid"));
    row.playconnectsoundfile = query.AsBool("playconnectsoundfile");
    row.connectsoundfile = query.AsString("connectsoundfile");
    return row;
}

// The values of every column but the identity, as the insert and the update name them.
void SetRowParams(DbQuery& query, const LocalSipRow& row) {
    // sipextension is left out because Insert binds it as :sipextension, and Update binds it as
    // :newextension beside :oldextension.
    query.SetParam("sippassword", row.sippassword);
    query.SetParam("usedefaultserver", Flag(row.usedefaultserver));
    query.SetParam("sipserverip", row.sipserverip);
    query.SetParam("sipserverport", Integer(row.sipserverport));
    query.SetParam("siplocalport", Integer(row.siplocalport));
    query.SetParam("zoneid", Integer(row.zoneid));
    query.SetParam("playconnectsoundfile", Flag(row.playconnectsoundfile));
    query.SetParam("connectsoundfile", row.connectsoundfile);
}

}  // namespace

std::vector<LocalSipRow> LocalSipTable::List() {
    DbQuery query(
        "select sipextension,sippassword,usedefaultserver,sipserverip,sipserverport,siplocalport,"
        "zoneid,playconnectsoundfile,connectsoundfile from localsip order by sipextension;");
    db_.DBRunQuery(query);
    std::vector<LocalSipRow> rows;
    rows.reserve(query.RowCount());
    // First rewinds before the walk; an empty table gives an empty vector.
    for (query.First(); !query.Eof(); query.Next()) {
        rows.push_back(RowOf(query));
    }
    return rows;
}

bool LocalSipTable::Exists(const std::string& sipextension) {
    DbQuery query("select sipextension from localsip where sipextension=:sipextension;");
    query.SetParam("sipextension", sipextension);
    db_.DBRunQuery(query);
    return !query.Eof();
}

void LocalSipTable::Insert(const LocalSipRow& row) {
    // The identity is spliced into the statement text from NextIdentity rather than bound as a
    // parameter.
    DbQuery insert(
        "insert into "
        "localsip(localsipid,sipextension,sippassword,usedefaultserver,sipserverip,sipserverport,"
        "siplocalport,zoneid,playconnectsoundfile,connectsoundfile) values (" +
        NextIdentity("localsip", "localsipid") +
        ",:sipextension,:sippassword,:usedefaultserver,:sipserverip,:sipserverport,:siplocalport,"
        ":zoneid,:playconnectsoundfile,:connectsoundfile);");
    insert.SetParam("sipextension", row.sipextension);
    SetRowParams(insert, row);
    db_.DBRunCommand(insert);
}

// Both extensions are bound so a row can change its own key. With oldextension "200" and
// row.sipextension "201", the row found by 200 ends holding 201. An oldextension that matches no
// row changes none.
void LocalSipTable::Update(const std::string& oldextension, const LocalSipRow& row) {
    DbQuery update(
        "update localsip set "
        "sipextension=:newextension,sippassword=:sippassword,usedefaultserver=:usedefaultserver,"
        "sipserverip=:sipserverip,sipserverport=:sipserverport,siplocalport=:siplocalport,"
        "zoneid=:zoneid,playconnectsoundfile=:playconnectsoundfile,"
        "connectsoundfile=:connectsoundfile where sipextension=:oldextension;");
    update.SetParam("newextension", row.sipextension);
    SetRowParams(update, row);
    update.SetParam("oldextension", oldextension);
    db_.DBRunCommand(update);
}

// Removing an extension that isn't stored deletes no rows.
void LocalSipTable::Remove(const std::string& sipextension) {
    DbQuery remove("delete from localsip where sipextension=:sipextension;");
    remove.SetParam("sipextension", sipextension);
    db_.DBRunCommand(remove);
}

std::optional<int> LocalSipTable::HighestLocalPort() {
    DbQuery query("select max(siplocalport) mport from localsip;");
    db_.DBRunQuery(query);
    // max() over an empty table still returns one row whose mport is null, so both checks lead to
    // nullopt.
    if (query.Eof() || query.IsNull("mport")) {
        return std::nullopt;
    }
    return static_cast<int>(query.AsInt("mport"));
}

}  // namespace zentrana
