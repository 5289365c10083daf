/*
 * Reads and writes rows of table page through a TThreadDB, building every statement from one
 * shared column list so that SELECT and INSERT see the same fourteen columns in the same order.
 * Add inserts a page inside a DbTransaction and reads its new identity back, and Finish later
 * overwrites that row's state, end time and counts. PageOf turns the current row of any of these
 * selects into a PageRecord, and SetCounts binds the four counters for both writes. OldestKept and
 * RemoveBefore together trim the history down to its newest pages.
 */
#include "service/storage/pagetable.h"

#include "service/storage/dbtransaction.h"
#include "service/storage/globaldb.h"

namespace zentrana {

namespace {

// The insert in Add lists its values in this exact order (the identity first, then the thirteen
// named parameters), so a column added or moved here must be added or moved there too.
constexpr const char* kPageColumns =
    "pageid,kind,state,ciscozoneid,zonename,wavfile,caller,sipextension,starttime,endtime,"
    "phones,delivered,failed,rtppackets";

// Parameters are bound as 64-bit integers, so sizes are converted before they are bound.
std::int64_t Integer(std::size_t value) {
    return static_cast<std::int64_t>(value);
}

// A NULL reads as empty text and as 0; rows written by hand may hold one.
std::int64_t IntegerOrZero(const DbQuery& query, const std::string& column) {
    return query.IsNull(column) ? 0 : query.AsInt(column);
}

// Reads whatever row the query currently stands on. pageid is read directly because the schema
// declares it NOT NULL, while the nullable integer columns fall back to 0.
PageRecord PageOf(const DbQuery& query) {
    PageRecord record;
    record.pageid = query.AsInt("pageid");
    record.kind = query.AsString("kind");
    record.state = query.AsString("state");
    record.ciscozoneid = static_cast<int>(IntegerOrZero(query, "ciscozoneid"));
    record.zonename = query.AsString("zonename");
    record.wavfile = query.AsString("wavfile");
    record.caller = query.AsString("caller");
    record.sipextension = query.AsString("sipextension");
    record.starttime = query.AsString("starttime");
    record.endtime = query.AsString("endtime");
    record.phones = static_cast<int>(IntegerOrZero(query, "phones"));
    record.delivered = static_cast<int>(IntegerOrZero(query, "delivered"));
    record.failed = static_cast<int>(IntegerOrZero(query, "failed"));
    record.rtppackets = IntegerOrZero(query, "rtppackets");
    return record;
}

// Shared by Add and Finish so both writes bind the same four counters under the same names; the
// int fields are widened to the 64-bit parameter type.
void SetCounts(DbQuery& query, const PageRecord& record) {
    query.SetParam("phones", std::int64_t{record.phones});
    query.SetParam("delivered", std::int64_t{record.delivered});
    query.SetParam("failed", std::int64_t{record.failed});
    query.SetParam("rtppackets", record.rtppackets);
}

}  // namespace

// The inserted row and the max(pageid) read must share one transaction, or a row added by another
// connection in between would be returned instead.
std::int64_t PageTable::Add(const PageRecord& record) {
    // The new row has the largest identity there is, so it is the largest one read back inside
    // the same transaction, which keeps other writers out in between.
    DbTransaction transaction(db_);
    // NextIdentity supplies the identity as SQL text spliced into the statement, while every other
    // value is bound as a parameter.
    DbQuery insert(std::string("insert into page(") + kPageColumns + ") values (" +
                   NextIdentity("page", "pageid") +
                   ",:kind,:state,:ciscozoneid,:zonename,:wavfile,:caller,:sipextension,"
                   ":starttime,:endtime,:phones,:delivered,:failed,:rtppackets);");
    // The record's pageid is not bound anywhere, so whatever it holds is ignored.
    insert.SetParam("kind", record.kind);
    insert.SetParam("state", record.state);
    insert.SetParam("ciscozoneid", std::int64_t{record.ciscozoneid});
    insert.SetParam("zonename", record.zonename);
    insert.SetParam("wavfile", record.wavfile);
    insert.SetParam("caller", record.caller);
    insert.SetParam("sipextension", record.sipextension);
    insert.SetParam("starttime", record.starttime);
    insert.SetParam("endtime", record.endtime);
    SetCounts(insert, record);
    // The transaction is open on this connection, so DBRunCommand runs the insert as part of it
    // instead of committing it alone.
    db_.DBRunCommand(insert);
    DbQuery added("select max(pageid) as pageid from page;");
    db_.DBRunQuery(added);
    // The result of the select is already held in the query, so the id is read after the commit;
    // if the commit throws, no id is returned.
    transaction.Commit();
    return added.AsInt("pageid");
}

// Only state, end time and counts change; kind, zone, caller and start time keep the values Add
// stored. A pageid that matches no row changes nothing and raises no error.
void PageTable::Finish(const PageRecord& record) {
    DbQuery update(
        "update page set state=:state,endtime=:endtime,phones=:phones,delivered=:delivered,"
        "failed=:failed,rtppackets=:rtppackets where pageid=:pageid;");
    update.SetParam("state", record.state);
    update.SetParam("endtime", record.endtime);
    SetCounts(update, record);
    update.SetParam("pageid", record.pageid);
    db_.DBRunCommand(update);
}

// A count of 0 yields LIMIT 0 and so an empty list. Rows come back newest first because pageid
// grows with each Add.
std::vector<PageRecord> PageTable::ListNewest(std::size_t count) {
    DbQuery query(std::string("select ") + kPageColumns +
                  " from page order by pageid desc limit :count;");
    query.SetParam("count", Integer(count));
    db_.DBRunQuery(query);
    std::vector<PageRecord> records;
    // Reserving up front avoids regrowth while every row is copied out.
    records.reserve(query.RowCount());
    for (query.First(); !query.Eof(); query.Next()) {
        records.push_back(PageOf(query));
    }
    return records;
}

// Eof right after the run means no row matched; otherwise PageOf reads the first, and the only,
// row of the primary key.
std::optional<PageRecord> PageTable::Find(std::int64_t pageid) {
    DbQuery query(std::string("select ") + kPageColumns + " from page where pageid=:pageid;");
    query.SetParam("pageid", pageid);
    db_.DBRunQuery(query);
    if (query.Eof()) {
        return std::nullopt;
    }
    return PageOf(query);
}

// Matches the state text exactly, so pages marked ended, cut short or caller silent are left out.
std::vector<std::int64_t> PageTable::ListRunning() {
    DbQuery query("select pageid from page where state=:state order by pageid;");
    query.SetParam("state", std::string(kPageRunning));
    db_.DBRunQuery(query);
    std::vector<std::int64_t> pages;
    for (query.First(); !query.Eof(); query.Next()) {
        pages.push_back(query.AsInt("pageid"));
    }
    return pages;
}

// For keep 5 the offset is 4, so the fifth newest pageid comes back; with only 3 rows the offset
// passes every row and the answer is nothing. A keep of 0 returns before keep - 1 could wrap
// around to the largest size_t.
std::optional<std::int64_t> PageTable::OldestKept(std::size_t keep) {
    if (keep == 0) {
        return std::nullopt;
    }
    DbQuery query("select pageid from page order by pageid desc limit 1 offset :offset;");
    query.SetParam("offset", Integer(keep - 1));
    db_.DBRunQuery(query);
    if (query.Eof()) {
        return std::nullopt;
    }
    return query.AsInt("pageid");
}

// Strictly less than, so passing the result of OldestKept(keep) leaves exactly the newest keep
// rows.
void PageTable::RemoveBefore(std::int64_t pageid) {
    DbQuery remove("delete from page where pageid<:pageid;");
    remove.SetParam("pageid", pageid);
    db_.DBRunCommand(remove);
}

}  // namespace zentrana
