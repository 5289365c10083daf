/*
 * Lists the adpaging rows joined with table zone, so each row comes with its zone's name.
 */
#include "service/storage/adpagingzonequery.h"

namespace zentrana {

std::vector<ADPagingRecord> ADPagingZoneQuery::List() {
    // Both tables have a zoneid column: SQLite wants the one meant named.
    DbQuery query(
        "SELECT extension,device,adpaging.zoneid as zoneid,zonename from adpaging,zone where "
        "adpaging.zoneid=zone.zoneid order by device,extension;");
    // The join is an inner one, so a row whose zoneid has no zone is left out of the list.
    db_.DBRunQuery(query);
    std::vector<ADPagingRecord> records;
    // Reserving RowCount entries avoids regrowing while rows are copied.
    records.reserve(query.RowCount());
    for (query.First(); !query.Eof(); query.Next()) {
        ADPagingRecord& record = records.emplace_back();
        record.extension = query.AsString("extension");
        record.device = query.AsString("device");
        record.zoneid = static_cast<int>(query.AsInt("zoneid"));
        record.zonename = query.AsString("zonename");
    }
    return records;
}

}  // namespace zentrana
