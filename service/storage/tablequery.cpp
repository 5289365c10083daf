/*
 * Helpers for table classes that run a SELECT through TThreadDB and raise QueryFailed, and read
 * one integer id from the first row.
 */
#include "service/storage/tablequery.h"

namespace zentrana {

// The message includes the SQL text, so whoever catches the error can tell which query failed.
void OpenQuery(TThreadDB& db, DbQuery& query) {
    if (!db.DBRunQuery(query)) {
        throw QueryFailed("query failed: " + query.Sql());
    }
}

// Reads only the first row; any further rows are ignored. The 64-bit value is narrowed to int.
std::optional<int> QueryFirstId(TThreadDB& db, DbQuery& query, const std::string& column) {
    OpenQuery(db, query);
    if (query.Eof()) {
        return std::nullopt;
    }
    return static_cast<int>(query.AsInt(column));
}

}  // namespace zentrana
