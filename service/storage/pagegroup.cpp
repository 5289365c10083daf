/*
 * Reads paging groups from ciscozone, and a group's member phones from ciscophonezone joined with
 * ciscophone, without writing anything. Both group lookups hand their result to GroupOf, which
 * keeps only the first row. Phones turns a stored null volume into -1.
 */
#include "service/storage/pagegroup.h"

namespace zentrana {

namespace {

// The value PagePhone takes as "play at the group's volume".
constexpr int kGroupVolume = -1;

int IntOrGroupVolume(const DbQuery& query, const std::string& column) {
    return query.IsNull(column) ? kGroupVolume : static_cast<int>(query.AsInt(column));
}

// The first row's group; nothing when there is no row.
std::optional<PageGroup> GroupOf(const DbQuery& query) {
    if (query.Eof()) {
        return std::nullopt;
    }
    // Columns are read by name, so the differing column order of the two selects doesn't matter;
    // any further matching row is ignored.
    return PageGroup{static_cast<int>(query.AsInt("ciscozoneid")),
                     query.AsString("multicastaddress"),
                     static_cast<int>(query.AsInt("multicastport")),
                     query.AsString("interface"),
                     static_cast<int>(query.AsInt("ttl")),
                     static_cast<int>(query.AsInt("volume")),
                     query.AsString("zonename")};
}

}  // namespace

std::optional<PageGroup> PageGroupQuery::FindGroup(const std::string& zonename) {
    DbQuery query(
        "select multicastaddress,multicastport,interface,ttl,ciscozoneid,volume,zonename from "
        "ciscozone where zonename=:multicastname");
    query.SetParam("multicastname", zonename);
    db_.DBRunQuery(query);
    return GroupOf(query);
}

std::optional<PageGroup> PageGroupQuery::FindGroupById(int ciscozoneid) {
    DbQuery query(
        "select ciscozoneid,multicastaddress,multicastport,interface,ttl,volume,zonename from "
        "ciscozone where ciscozoneid=:ciscozoneid;");
    query.SetParam("ciscozoneid", std::int64_t{ciscozoneid});
    db_.DBRunQuery(query);
    return GroupOf(query);
}

// Joins each ciscophonezone row of the group to its ciscophone row; a group without members, or an
// unknown id, gives an empty vector.
std::vector<PagePhone> PageGroupQuery::Phones(int ciscozoneid) {
    DbQuery query(
        "select cp.phoneip phoneip,cp.phoneuser phoneuser,cp.phonepassword phonepassword, "
        "cp.phonevolume phonevolume,cp.phonename phonename from ciscophonezone cpz, ciscophone cp "
        "where "
        "cpz.ciscozoneid=:ciscozoneid and cp.ciscophoneid=cpz.ciscophoneid");
    query.SetParam("ciscozoneid", std::int64_t{ciscozoneid});
    db_.DBRunQuery(query);
    std::vector<PagePhone> phones;
    for (query.First(); !query.Eof(); query.Next()) {
        phones.push_back({query.AsString("phoneip"), query.AsString("phoneuser"),
                          query.AsString("phonepassword"), IntOrGroupVolume(query, "phonevolume"),
                          query.AsString("phonename")});
    }
    return phones;
}

}  // namespace zentrana
