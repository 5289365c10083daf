/*
 * Runs every statement in a DbQuery's SQL text on a raw SQLite connection. ExecuteOn prepares one
 * statement at a time and moves on through the tail pointer; RunStatement binds the query's named
 * parameters, steps to the end and buffers the rows into the query. Any SQLite failure becomes a
 * DbError carrying the extended code and the whole SQL text. The unique_ptr deleter finalizes each
 * statement, also when a throw leaves part-way through.
 */
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "service/storage/caseless.h"
#include "service/storage/threaddb.h"

namespace zentrana {

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

using Params = std::vector<std::pair<std::string, DbValue>>;

// Reads the code and message from the connection, so it must follow the failing call before any
// other call on that handle replaces them.
[[noreturn]] void ThrowLastError(sqlite3* handle, const std::string& sql) {
    throw DbError(sqlite3_extended_errcode(handle), sql, sqlite3_errmsg(handle));
}

// ":name", "@name" and "$name" all name the caller's parameter "name".
const DbValue* FindParam(const Params& params, const char* sqlName) {
    // Anonymous "?" parameters have no name, so they are never bound.
    if (sqlName == nullptr || *sqlName == '\0') {
        return nullptr;
    }
    // Skips the one-character prefix, so ":Name" looks for "Name", matched case-insensitively.
    const std::string name(sqlName + 1);
    for (const auto& [paramName, value] : params) {
        if (EqualsIgnoringCase(paramName, name)) {
            return &value;
        }
    }
    return nullptr;
}

int BindValue(sqlite3_stmt* statement, int index, const DbValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return sqlite3_bind_int64(statement, index, *number);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        return sqlite3_bind_double(statement, index, *real);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, and the explicit size keeps embedded zero
        // bytes.
        return sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    return sqlite3_bind_null(statement, index);
}

// Parameters the caller did not set stay NULL.
void BindParams(sqlite3* handle, sqlite3_stmt* statement, const DbQuery& query) {
    const Params& params = query.Params();
    const std::string& sql = query.Sql();
    const int count = sqlite3_bind_parameter_count(statement);
    // Indices start at 1; a name used twice in the SQL shares one index and is bound once.
    for (int index = 1; index <= count; ++index) {
        const DbValue* value = FindParam(params, sqlite3_bind_parameter_name(statement, index));
        if (value != nullptr && BindValue(statement, index, *value) != SQLITE_OK) {
            ThrowLastError(handle, sql);
        }
    }
}

DbValue ColumnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, column);
        case SQLITE_NULL:
            return std::monostate{};
        default: {
            // TEXT and BLOB both arrive here as raw bytes, fetched before their size; an empty
            // value comes back as a null pointer, hence the empty string.
            const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
            const int size = sqlite3_column_bytes(statement, column);
            return data != nullptr ? std::string(data, static_cast<std::size_t>(size))
                                   : std::string();
        }
    }
}

std::vector<std::string> ColumnNames(sqlite3_stmt* statement) {
    std::vector<std::string> names;
    const int count = sqlite3_column_count(statement);
    for (int column = 0; column < count; ++column) {
        names.emplace_back(sqlite3_column_name(statement, column));
    }
    return names;
}

std::vector<std::vector<DbValue>> StepAll(sqlite3* handle, sqlite3_stmt* statement,
                                          const std::string& sql) {
    std::vector<std::vector<DbValue>> rows;
    const int count = sqlite3_column_count(statement);
    for (;;) {
        const int code = sqlite3_step(statement);
        if (code == SQLITE_DONE) {
            return rows;
        }
        // Any other code, such as a constraint failure or SQLITE_BUSY after the busy timeout,
        // throws and drops the rows read so far.
        if (code != SQLITE_ROW) {
            ThrowLastError(handle, sql);
        }
        std::vector<DbValue>& row = rows.emplace_back();
        row.reserve(static_cast<std::size_t>(count));
        for (int column = 0; column < count; ++column) {
            row.push_back(ColumnValue(statement, column));
        }
    }
}

void RunStatement(sqlite3* handle, sqlite3_stmt* statement, DbQuery& query) {
    BindParams(handle, statement, query);
    auto rows = StepAll(handle, statement, query.Sql());
    // Only statements with result columns set the result, so in "SELECT ...; UPDATE ..." the
    // SELECT's rows survive and of two SELECTs the later one wins; a SELECT with no rows still
    // opens the query.
    if (sqlite3_column_count(statement) > 0) {
        query.SetResult(ColumnNames(statement), std::move(rows));
    }
}

}  // namespace

void ExecuteOn(sqlite3* handle, DbQuery& query) {
    if (handle == nullptr) {
        throw DbError(SQLITE_CANTOPEN, query.Sql(), "not connected to the database");
    }
    // Drops any earlier result, so a text with no SELECT leaves Eof() true.
    query.Close();
    const std::string& sql = query.Sql();
    const char* next = sql.c_str();
    const char* end = next + sql.size();
    while (next < end) {
        sqlite3_stmt* raw = nullptr;
        const int code =
            sqlite3_prepare_v2(handle, next, static_cast<int>(end - next), &raw, &next);
        // Statements before the failing one have already run; their changes stay unless an
        // enclosing transaction is rolled back.
        if (code != SQLITE_OK) {
            ThrowLastError(handle, sql);
        }
        if (raw == nullptr) {
            continue;  // only blanks or a comment were left
        }
        Statement statement(raw);
        RunStatement(handle, statement.get(), query);
    }
}

}  // namespace zentrana
