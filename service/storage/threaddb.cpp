#include "service/storage/threaddb.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/storage/caseless.h"

namespace zentrana {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kConnectRetryDelay{50};
constexpr milliseconds kQueryRetryDelay{100};
constexpr milliseconds kTransactionRetryDelay{200};
constexpr int kTransactionAttempts = 3;

// Parameter values go to the log for diagnosis, but never a password.
std::string LoggableValue(const std::string& name, const DbValue& value) {
    return ContainsIgnoringCase(name, "password") ? "********" : DbValueToText(value);
}

void LogParams(const DbQuery& query) {
    const auto& params = query.Params();
    for (std::size_t i = 0; i < params.size(); ++i) {
        WriteLog("SQL Param[" + std::to_string(i) +
                 "]=" + LoggableValue(params[i].first, params[i].second));
    }
}

void RunPlain(sqlite3* handle, const std::string& sql) {
    DbQuery query(sql);
    ExecuteOn(handle, query);
}

void RollbackIfOpen(sqlite3* handle) {
    if (handle != nullptr && sqlite3_get_autocommit(handle) == 0) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// Opens the query, once more after a pause when the first attempt fails. Returns the error of
// the second attempt, or an empty text when the query ran.
std::string OpenWithRetry(sqlite3* handle, DbQuery& query) {
    try {
        ExecuteOn(handle, query);
        return {};
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(kQueryRetryDelay);
    try {
        ExecuteOn(handle, query);
        return {};
    } catch (const std::exception& error) {
        const std::string message = error.what();
        return message.empty() ? "unknown error" : message;
    }
}

// BEGIN IMMEDIATE takes the write lock at once, so the whole transaction runs alone.
std::string BeginWithRetry(sqlite3* handle) {
    std::string message;
    for (int attempt = 1; attempt <= kTransactionAttempts; ++attempt) {
        if (attempt > 1) {
            std::this_thread::sleep_for(kTransactionRetryDelay);
        }
        try {
            RunPlain(handle, "BEGIN IMMEDIATE");
            return {};
        } catch (const std::exception& error) {
            message = error.what();
        }
    }
    return message.empty() ? "unknown error" : message;
}

// Runs statements of a transaction; a failure is logged, the transaction stays as it is.
template <typename Statements>
DbResult RunLogged(Statements statements) {
    try {
        statements();
        return DbResult::Ok;
    } catch (const DbError& error) {
        WriteLog(std::string("Database Error: ") + error.what());
        return error.IsConstraint() ? DbResult::ConstraintViolation : DbResult::Failed;
    } catch (const std::exception& error) {
        WriteLog(std::string("Database Error: ") + error.what());
        return DbResult::Failed;
    }
}

// Runs inside an open transaction and always ends it.
DbResult ExecuteAndCommit(sqlite3* handle, DbQuery& query) {
    const DbResult result = RunLogged([&] {
        ExecuteOn(handle, query);
        RunPlain(handle, "COMMIT");
    });
    if (result != DbResult::Ok) {
        RollbackIfOpen(handle);
    }
    return result;
}

// Runs inside a transaction that its owner ends. SQLite undoes a refused statement by itself and
// leaves the statements before it in place; some failures (a full disk, an I/O error) end the
// whole transaction, and then nothing that follows may count on it.
DbResult ExecuteInOpenTransaction(sqlite3* handle, DbQuery& query) {
    const DbResult result = RunLogged([&] { ExecuteOn(handle, query); });
    if (result != DbResult::Ok && sqlite3_get_autocommit(handle) != 0) {
        return DbResult::Failed;
    }
    return result;
}

}  // namespace

TThreadDB::TThreadDB()
    : session_(std::make_unique<DbSession>(NextDBSessionName(), nullptr)),
      databaseName_("zt" + session_->name()) {
    try {
        session_->Connect();
        return;
    } catch (const std::exception&) {
    }
    std::this_thread::sleep_for(kConnectRetryDelay);
    try {
        session_->Connect();
    } catch (const std::exception& error) {
        // The object stays usable: its queries fail and are logged like any other failure.
        WriteLog(std::string("ERROR: Unable to initialize thread database object: ") +
                 error.what());
    }
}

TThreadDB::~TThreadDB() = default;

const std::string& TThreadDB::SessionName() const {
    return session_->name();
}

bool TThreadDB::DBRunQuery(DbQuery& query) {
    if (IsServiceStopping()) {
        return true;
    }
    const std::string error = OpenWithRetry(session_->handle(), query);
    if (error.empty()) {
        return true;
    }
    WriteLog("Error running qry: " + query.Sql() + ": " + error);
    LogParams(query);
    return false;
}

bool TThreadDB::DBRunQuery(DbQuery& query, const std::string& sql) {
    if (IsServiceStopping()) {
        return true;
    }
    query.SetSql(sql);
    const std::string error = OpenWithRetry(session_->handle(), query);
    if (error.empty()) {
        return true;
    }
    WriteLog("Error running qry: " + sql + ": " + error);
    return false;
}

DbResult TThreadDB::DBRunCommand(DbQuery& query) {
    if (IsServiceStopping()) {
        return DbResult::NotRun;
    }
    sqlite3* handle = session_->handle();
    if (InTransaction()) {
        return ExecuteInOpenTransaction(handle, query);
    }
    const std::string error = BeginWithRetry(handle);
    if (!error.empty()) {
        WriteLog("Database Error Starting Transaction: " + error);
        return DbResult::Failed;
    }
    return ExecuteAndCommit(handle, query);
}

void TThreadDB::DBRunCommand(DbQuery& query, const std::string& sql) {
    query.SetSql(sql);
    ExecuteOn(session_->handle(), query);
}

DbResult TThreadDB::DBRunCommand(const std::string& sql) {
    if (IsServiceStopping()) {
        return DbResult::NotRun;
    }
    sqlite3* handle = session_->handle();
    DbQuery query(sql);
    if (InTransaction()) {
        return ExecuteInOpenTransaction(handle, query);
    }
    RunPlain(handle, "BEGIN IMMEDIATE");
    return ExecuteAndCommit(handle, query);
}

bool TThreadDB::DBDuplicateCheck(const std::string& table, const std::string& field,
                                 const std::string& value) {
    DbQuery query("select " + field + " from " + table + " where " + field + "=:value;");
    query.SetParam("value", value);
    ExecuteOn(session_->handle(), query);
    return query.RowCount() > 0;
}

bool TThreadDB::DBDuplicateIntCheck(const std::string& table, const std::string& field, int value) {
    DbQuery query("select " + field + " from " + table + " where " + field + "=:value;");
    query.SetParam("value", static_cast<std::int64_t>(value));
    ExecuteOn(session_->handle(), query);
    return query.RowCount() > 0;
}

std::int64_t TThreadDB::LastInsertRowId() const {
    sqlite3* handle = session_->handle();
    return handle != nullptr ? sqlite3_last_insert_rowid(handle) : 0;
}

bool TThreadDB::InTransaction() const {
    sqlite3* handle = session_->handle();
    return handle != nullptr && sqlite3_get_autocommit(handle) == 0;
}

DbResult TThreadDB::BeginTransaction() {
    if (IsServiceStopping()) {
        return DbResult::NotRun;
    }
    const std::string error = BeginWithRetry(session_->handle());
    if (!error.empty()) {
        WriteLog("Database Error Starting Transaction: " + error);
        return DbResult::Failed;
    }
    return DbResult::Ok;
}

DbResult TThreadDB::CommitTransaction() {
    sqlite3* handle = session_->handle();
    const DbResult result = RunLogged([&] { RunPlain(handle, "COMMIT"); });
    if (result != DbResult::Ok) {
        RollbackIfOpen(handle);
    }
    return result == DbResult::Ok ? result : DbResult::Failed;
}

void TThreadDB::RollbackTransaction() {
    RollbackIfOpen(session_->handle());
}

}  // namespace zentrana
