#include "service/storage/globaldb.h"

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/storage/databasecheck.h"
#include "service/storage/identity.h"
#include "service/storage/schema.h"
#include "service/storage/threaddb.h"

namespace zentrana {

namespace {

namespace fs = std::filesystem;

std::unique_ptr<DbSession> startupSession;

// The folders hold the configuration, phone credentials included: the service's user only.
void CreatePrivateFolder(const fs::path& folder) {
    if (fs::exists(folder)) {
        return;
    }
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
}

// An empty file is a valid empty database. SQLite gives its -wal and -shm files the mode of
// the database file, so 0600 here keeps all of them private.
void CreateDatabaseFile() {
    const fs::path file = DatabaseFile();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot create " + file.string());
    }
    ::close(fd);
}

// A catalog query that cannot run is logged and answers "missing", so the statement that would
// create the object is still tried and its failure logged too.
bool CatalogHasRow(sqlite3* handle, DbQuery& query) {
    try {
        ExecuteOn(handle, query);
        return query.RowCount() > 0;
    } catch (const std::exception& error) {
        WriteLog("Error running qry: " + query.Sql() + ": " + error.what());
        return false;
    }
}

bool TableExists(sqlite3* handle, const std::string& table) {
    DbQuery query(
        "SELECT name FROM sqlite_master WHERE type='table' AND name=:name COLLATE NOCASE");
    query.SetParam("name", table);
    return CatalogHasRow(handle, query);
}

bool ColumnExists(sqlite3* handle, const std::string& table, const std::string& column) {
    DbQuery query("SELECT name FROM pragma_table_info(:table) WHERE name=:column COLLATE NOCASE");
    query.SetParam("table", table);
    query.SetParam("column", column);
    return CatalogHasRow(handle, query);
}

// Runs one statement; a failure becomes one log line with the given prefix.
void RunLogged(sqlite3* handle, const std::string& sql, const std::string& errorPrefix) {
    try {
        DbQuery query(sql);
        ExecuteOn(handle, query);
    } catch (const std::exception& error) {
        WriteLog(errorPrefix + error.what());
    }
}

void CreateTableIfMissing(sqlite3* handle, const TableDef& table) {
    if (!TableExists(handle, table.name)) {
        RunLogged(handle, CreateTableSql(table), "Error creating " + table.name + " table: ");
    }
}

// Older versions of ciscophone lack the AXL columns.
void UpgradeCiscoPhone(sqlite3* handle) {
    for (const auto& column : CiscoPhoneUpgradeColumns()) {
        if (!ColumnExists(handle, "ciscophone", column.name)) {
            RunLogged(handle, AddColumnSql("ciscophone", column),
                      "Error updating ciscophone." + column.name + ": ");
        }
    }
}

void SetUpIdentities(sqlite3* handle, const TableDef& table) {
    for (const auto& sql : IdentitySetupSql(table)) {
        RunLogged(handle, sql, "Error creating " + table.name + " identity: ");
    }
}

void CreateMissingTables(sqlite3* handle) {
    // One transaction, so that a new database is flushed to disk once rather than once per
    // statement; a statement that fails inside it is undone alone and logged.
    RunLogged(handle, "BEGIN IMMEDIATE", "Error starting the schema transaction: ");
    RunLogged(handle, CreateIdentitySequenceSql(), "Error creating identitysequence table: ");
    for (const auto& table : SchemaTables()) {
        CreateTableIfMissing(handle, table);
        if (table.name == "ciscophone") {
            UpgradeCiscoPhone(handle);
        }
        SetUpIdentities(handle, table);
    }
    if (sqlite3_get_autocommit(handle) == 0) {
        RunLogged(handle, "COMMIT", "Error committing the schema: ");
    }
}

void OpenOrCreateDatabase(DbSession& session) {
    if (!fs::exists(DatabaseFile())) {
        DatabaseCreated = true;
        CreateDatabaseFile();
    }
    session.Connect();
    CreateMissingTables(session.handle());
}

}  // namespace

void InitDatabase() {
    CreatePrivateFolder(ProgramDir() / "temp");
    CreatePrivateFolder(ProgramDir() / "data-uni");
    ClearTempFolder();
    DatabaseCreated = false;
    // A broken file is refused rather than used: a service that answers PINGSERVER and fails
    // every command looks healthy and is not. The file stays as it is for whoever repairs it.
    if (fs::exists(DatabaseFile())) {
        if (const auto problem = DatabaseFileProblem(DatabaseFile())) {
            throw BrokenDatabase("the database " + DatabaseFile().string() +
                                 " cannot be used: " + *problem + "; it was left as it is");
        }
    }
    startupSession = std::make_unique<DbSession>(NextDBSessionName(), nullptr);
    // A database that cannot be opened or created leaves the service running without one;
    // every later command then reports its own database error.
    try {
        OpenOrCreateDatabase(*startupSession);
    } catch (...) {
    }
}

void ClearTempFolder() {
    std::error_code listing;
    for (fs::directory_iterator it(ProgramDir() / "temp", listing), end; !listing && it != end;
         it.increment(listing)) {
        std::error_code ignored;
        if (it->symlink_status(ignored).type() != fs::file_type::directory) {
            fs::remove(it->path(), ignored);
        }
    }
}

void FreeGlobalDatabase() {
    startupSession.reset();
}

DbSession* GlobalSession() {
    return startupSession.get();
}

}  // namespace zentrana
