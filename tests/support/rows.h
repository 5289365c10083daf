#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana::test {

using Table = std::vector<std::vector<std::string>>;

// Rows of a query that must run, each column as text ("" for NULL).
inline Table Rows(TThreadDB& db, const std::string& sql) {
    DbQuery query(sql);
    try {
        db.DBRunQuery(query);
    } catch (const DbError& error) {
        ADD_FAILURE() << sql << ": " << error.what();
        return {};
    }
    Table rows;
    for (const auto& row : query.Rows()) {
        std::vector<std::string>& out = rows.emplace_back();
        for (const auto& value : row) {
            out.push_back(DbValueToText(value));
        }
    }
    return rows;
}

// Runs a statement that must succeed: setting a test up, or breaking the database on purpose.
inline void Exec(TThreadDB& db, const std::string& sql) {
    DbQuery query(sql);
    try {
        db.DBRunCommand(query);
    } catch (const DbError& error) {
        ADD_FAILURE() << sql << ": " << error.what();
    }
}

// Runs a changing statement that must succeed.
inline void Exec(TThreadDB& db, DbQuery& query) {
    try {
        db.DBRunCommand(query);
    } catch (const DbError& error) {
        ADD_FAILURE() << query.Sql() << ": " << error.what();
    }
}

}  // namespace zentrana::test
