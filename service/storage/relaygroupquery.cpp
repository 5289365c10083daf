/*
 * Runs the two lookups of a live page: a paging group by ciscozoneid, returned as a PageGroup, and
 * a zone by its SIP code, returned as a ZoneRow.
 */
#include "service/storage/relaygroupquery.h"

namespace zentrana {

std::optional<PageGroup> RelayGroupQuery::FindGroupById(int ciscozoneid) {
    DbQuery query(
        "select ciscozoneid,multicastaddress,multicastport,interface,ttl,volume from ciscozone "
        "where ciscozoneid=:ciscozoneid;");
    // The id is widened to the 64-bit parameter type.
    query.SetParam("ciscozoneid", std::int64_t{ciscozoneid});
    db_.DBRunQuery(query);
    if (query.Eof()) {
        return std::nullopt;
    }
    // The schema declares every one of these ciscozone columns NOT NULL, so they are read without
    // any fallback for NULL.
    return PageGroup{
        static_cast<int>(query.AsInt("ciscozoneid")),   query.AsString("multicastaddress"),
        static_cast<int>(query.AsInt("multicastport")), query.AsString("interface"),
        static_cast<int>(query.AsInt("ttl")),           static_cast<int>(query.AsInt("volume"))};
}

std::optional<ZoneRow> RelayGroupQuery::FindZoneByCode(const std::string& sipcode) {
    // Returning early for an empty code keeps it from ever matching zones whose code is stored as
    // empty.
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
    // Each row overwrites found, so with duplicate codes the last row read is the one returned.
    for (query.First(); !query.Eof(); query.Next()) {
        found = ZoneRow{static_cast<int>(query.AsInt("zoneid")), query.AsString("zonename"),
                        query.AsBool("enabled"), query.AsString("sipcode")};
    }
    return found;
}

}  // namespace zentrana
