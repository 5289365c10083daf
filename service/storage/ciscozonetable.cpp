/*
 * Issues the SQL of table ciscozone, the paging groups with their multicast stream settings and
 * volume. Insert and Update share SetStreamParams, so both bind the same six named values and
 * differ only in how the row is chosen. Lookups go by zone name and return the identity, the full
 * record, or list rows sorted by name. Removing a group leaves its ciscophonezone rows to
 * CiscoPhoneZoneTable::RemoveZone.
 */
#include "service/storage/ciscozonetable.h"

#include "service/storage/globaldb.h"

namespace zentrana {

namespace {

// Binds the six placeholders common to insert and update, widening port, ttl and volume to
// std::int64_t.
void SetStreamParams(DbQuery& query, const CiscoZoneRecord& zone) {
    query.SetParam("zonename", zone.zonename);
    query.SetParam("multicastaddress", zone.multicastaddress);
    query.SetParam("multicastport", std::int64_t{zone.multicastport});
    query.SetParam("interface", zone.interface);
    query.SetParam("ttl", std::int64_t{zone.ttl});
    query.SetParam("volume", std::int64_t{zone.volume});
}

}  // namespace

bool CiscoZoneTable::NameExists(const std::string& zonename) {
    DbQuery query("select zonename from ciscozone where zonename=:value;");
    query.SetParam("value", zonename);
    db_.DBRunQuery(query);
    // True when at least one row has this name; no row data is read.
    return !query.Eof();
}

std::optional<int> CiscoZoneTable::FindId(const std::string& zonename) {
    DbQuery query("select ciscozoneid from ciscozone where zonename=:zonename");
    query.SetParam("zonename", zonename);
    db_.DBRunQuery(query);
    if (query.Eof()) {
        return std::nullopt;
    }
    return static_cast<int>(query.AsInt("ciscozoneid"));
}

std::optional<CiscoZoneRecord> CiscoZoneTable::Find(const std::string& zonename) {
    DbQuery query(
        "SELECT multicastaddress,multicastport,interface,ttl,volume from ciscozone where "
        "zonename=:zonename;");
    query.SetParam("zonename", zonename);
    db_.DBRunQuery(query);
    if (query.Eof()) {
        return std::nullopt;
    }
    // The name is taken from the argument; the initializer order must follow CiscoZoneRecord's
    // member order of name, address, port, interface, ttl and volume.
    return CiscoZoneRecord{zonename,
                           query.AsString("multicastaddress"),
                           static_cast<int>(query.AsInt("multicastport")),
                           query.AsString("interface"),
                           static_cast<int>(query.AsInt("ttl")),
                           static_cast<int>(query.AsInt("volume"))};
}

std::vector<CiscoZoneListRow> CiscoZoneTable::List() {
    DbQuery query(
        "SELECT zonename,multicastaddress,multicastport from ciscozone order by zonename");
    db_.DBRunQuery(query);
    std::vector<CiscoZoneListRow> rows;
    // Walks the result with First and Next and reads each row by column name, so the rows keep the
    // query's order by zonename.
    for (query.First(); !query.Eof(); query.Next()) {
        rows.push_back({query.AsString("zonename"), query.AsString("multicastaddress"),
                        static_cast<int>(query.AsInt("multicastport"))});
    }
    return rows;
}

std::vector<CiscoZoneName> CiscoZoneTable::ListNames() {
    DbQuery query("select ciscozoneid,zonename from ciscozone order by zonename;");
    db_.DBRunQuery(query);
    std::vector<CiscoZoneName> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        rows.push_back({static_cast<int>(query.AsInt("ciscozoneid")), query.AsString("zonename")});
    }
    return rows;
}

void CiscoZoneTable::Insert(const CiscoZoneRecord& zone) {
    DbQuery insert(
        "insert into ciscozone(ciscozoneid,zonename,multicastaddress,multicastport,interface,ttl,"
        "volume) values (" +
        NextIdentity("ciscozone", "ciscozoneid") +
        ",:zonename,:multicastaddress,:multicastport,:interface,:ttl,:volume);");
    SetStreamParams(insert, zone);
    db_.DBRunCommand(insert);
}

void CiscoZoneTable::Update(int ciscozoneid, const CiscoZoneRecord& zone) {
    DbQuery update(
        "update ciscozone set zonename=:zonename,multicastaddress=:multicastaddress,multicastport="
        ":multicastport,interface=:interface,ttl=:ttl,volume=:volume where "
        "ciscozoneid=:ciscozoneid;");
    SetStreamParams(update, zone);
    // The row is chosen by identity, so a rename keeps the same ciscozoneid and with it the
    // group's memberships.
    update.SetParam("ciscozoneid", std::int64_t{ciscozoneid});
    db_.DBRunCommand(update);
}

void CiscoZoneTable::Remove(int ciscozoneid) {
    DbQuery remove("delete from ciscozone where ciscozoneid=:ciscozoneid;");
    remove.SetParam("ciscozoneid", std::int64_t{ciscozoneid});
    db_.DBRunCommand(remove);
}

}  // namespace zentrana
