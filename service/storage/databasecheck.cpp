/*
 * Tells whether an existing file can serve as the database by opening it read-only and running
 * SQLite's quick check, and returns the message of the first failure. Both handles sit in
 * unique_ptrs with small deleters, so every early return finalizes the statement and closes the
 * connection.
 */
#include "service/storage/databasecheck.h"

#include <sqlite3.h>

#include <memory>

namespace zentrana {

namespace {

struct CloseDatabase {
    void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

}  // namespace

std::optional<std::string> DatabaseFileProblem(const std::filesystem::path& file) {
    sqlite3* opened = nullptr;
    const int code = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // Wrapped before the code is checked: a failed open can still hand back a handle, which then
    // supplies the message and must be closed.
    const std::unique_ptr<sqlite3, CloseDatabase> handle(opened);
    if (code != SQLITE_OK) {
        return opened != nullptr ? sqlite3_errmsg(opened) : sqlite3_errstr(code);
    }
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(handle.get(), "PRAGMA quick_check", -1, &prepared, nullptr) !=
        SQLITE_OK) {
        return sqlite3_errmsg(handle.get());
    }
    const std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(prepared);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) {
        return sqlite3_errmsg(handle.get());
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
    const std::string result = text != nullptr ? text : "";
    if (result != "ok") {
        return "it fails the database check: " + result;
    }
    return std::nullopt;
}

}  // namespace zentrana
