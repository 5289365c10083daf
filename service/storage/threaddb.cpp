/*
 * Runs SQL on one SQLite connection per TThreadDB, with retries, a log line for each failure, and
 * a refusal of work while the service stops. A SELECT goes through DBRunQuery and is tried at most
 * twice; a changing statement goes through DBRunCommand, which either joins the transaction a
 * DbTransaction opened or wraps itself in BEGIN IMMEDIATE and COMMIT. transactionOpen_ records
 * what this object began, while sqlite3_get_autocommit shows whether SQLite still holds that
 * transaction open. A statement that ended the transaction therefore turns every later statement
 * into a TransactionLost error, and none of them run outside it.
 */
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
constexpr const char* kBegin = "BEGIN IMMEDIATE";

// Parameter values go to the log for diagnosis, but never a password.
std::string LoggableValue(const std::string& name, const DbValue& value) {
    // The test looks for the word anywhere in the parameter name, case-insensitively, so names
    // like sippassword and sipserverpassword are masked too.
    return ContainsIgnoringCase(name, "password") ? "********" : DbValueToText(value);
}

void LogParams(const DbQuery& query) {
    const auto& params = query.Params();
    for (std::size_t i = 0; i < params.size(); ++i) {
        WriteLog("SQL Param[" + std::to_string(i) +
                 "]=" + LoggableValue(params[i].first, params[i].second));
    }
}

// With DuringStop::Allowed the check is skipped entirely, so that object keeps working during the
// stop.
void ThrowIfStopping(const std::string& sql, TThreadDB::DuringStop duringStop) {
    if (duringStop == TThreadDB::DuringStop::Refused && IsServiceStopping()) {
        throw DbError::ServiceStopping(sql);
    }
}

void RunPlain(sqlite3* handle, const std::string& sql) {
    DbQuery query(sql);
    ExecuteOn(handle, query);
}

// sqlite3_get_autocommit returns 0 while a transaction is open. A null handle counts as no open
// transaction.
bool TransactionLeftOpen(sqlite3* handle) {
    return handle != nullptr && sqlite3_get_autocommit(handle) == 0;
}

void RollbackIfOpen(sqlite3* handle) {
    if (TransactionLeftOpen(handle)) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// At most two tries, 100 ms apart. The second failure propagates, and the first failure is dropped
// without being logged.
void ExecuteWithRetry(sqlite3* handle, DbQuery& query) {
    try {
        ExecuteOn(handle, query);
        return;
    } catch (const DbError&) {
    }
    std::this_thread::sleep_for(kQueryRetryDelay);
    ExecuteOn(handle, query);
}

// BEGIN IMMEDIATE takes the write lock at once, so the whole transaction runs alone.
void BeginWithRetry(sqlite3* handle) {
    // Up to kTransactionAttempts tries with 200 ms between them; the last failure is rethrown and
    // no sleep follows it.
    for (int attempt = 1;; ++attempt) {
        try {
            RunPlain(handle, kBegin);
            return;
        } catch (const DbError&) {
            if (attempt == kTransactionAttempts) {
                throw;
            }
        }
        std::this_thread::sleep_for(kTransactionRetryDelay);
    }
}

// Some failures (a full disk, an I/O error) end the whole transaction. Nothing that follows may
// count on what it wrote, so the failure is no longer a refusal of one statement.
DbError TransactionLost(const std::string& sql, const std::string& reason) {
    return DbError(SQLITE_ABORT_ROLLBACK, sql, reason + "; the transaction was rolled back");
}

}  // namespace

// ownSession_ is declared before session_, so it is constructed first and *ownSession_ is valid
// here; swapping those two members would bind session_ to a null pointer.
TThreadDB::TThreadDB(DuringStop duringStop)
    : ownSession_(std::make_unique<DbSession>(NextDBSessionName(), nullptr)),
      session_(*ownSession_),
      databaseName_("zt" + session_.name()),
      duringStop_(duringStop) {
    // Connect is tried twice, 50 ms apart; only the second failure is logged.
    try {
        session_.Connect();
        return;
    } catch (const DbError&) {
    }
    std::this_thread::sleep_for(kConnectRetryDelay);
    try {
        session_.Connect();
    } catch (const DbError& error) {
        // The object stays usable: its statements fail and are logged like any other failure.
        WriteLog(std::string("ERROR: Unable to initialize thread database object: ") +
                 error.what());
    }
}

// ownSession_ stays empty, so this object never owns or closes the caller's session; duringStop_
// keeps its default, Refused.
TThreadDB::TThreadDB(DbSession& session)
    : session_(session), databaseName_("zt" + session_.name()) {}

TThreadDB::~TThreadDB() {
    // Only a transaction this object began is rolled back, so a DbTransaction left unfinished does
    // not keep the write lock.
    if (transactionOpen_) {
        RollbackTransaction();
    }
}

const std::string& TThreadDB::SessionName() const {
    return session_.name();
}

void TThreadDB::DBRunQuery(DbQuery& query) {
    ThrowIfStopping(query.Sql(), duringStop_);
    try {
        ExecuteWithRetry(Handle(), query);
    } catch (const DbError& error) {
        WriteLog("Error running qry: " + query.Sql() + ": " + error.what());
        LogParams(query);
        throw;
    }
}

void TThreadDB::DBRunCommand(DbQuery& query) {
    ThrowIfStopping(query.Sql(), duringStop_);
    // Inside an open transaction a failure is not rolled back here; the transaction's owner
    // decides whether the work is kept.
    if (transactionOpen_) {
        RunInOpenTransaction(query);
        return;
    }
    BeginTransaction();
    try {
        RunInOpenTransaction(query);
    } catch (const DbError&) {
        RollbackTransaction();
        throw;
    }
    CommitTransaction();
}

void TThreadDB::RunInOpenTransaction(DbQuery& query) {
    sqlite3* handle = Handle();
    if (!TransactionLeftOpen(handle)) {
        // SQLite has already left the transaction, so running the statement now would autocommit
        // it alone; the error stops that from happening.
        throw TransactionLost(query.Sql(), "an earlier statement failed");
    }
    try {
        ExecuteOn(handle, query);
    } catch (const DbError& error) {
        WriteLog(std::string("Database Error: ") + error.what());
        // When the failure also ended the transaction, the error is turned into TransactionLost so
        // the caller cannot mistake it for a refusal of one statement.
        if (!TransactionLeftOpen(handle)) {
            throw TransactionLost(error.sql(), error.what());
        }
        throw;
    }
}

void TThreadDB::BeginTransaction() {
    ThrowIfStopping(kBegin, duringStop_);
    try {
        BeginWithRetry(Handle());
    } catch (const DbError& error) {
        WriteLog(std::string("Database Error Starting Transaction: ") + error.what());
        throw;
    }
    // Set only after BEGIN succeeded, so a failed begin leaves the object outside any transaction.
    transactionOpen_ = true;
}

void TThreadDB::CommitTransaction() {
    // Cleared before COMMIT runs, so a failed commit does not leave the flag set and the
    // destructor does not roll back a second time.
    transactionOpen_ = false;
    sqlite3* handle = Handle();
    try {
        RunPlain(handle, "COMMIT");
    } catch (const DbError& error) {
        WriteLog(std::string("Database Error: ") + error.what());
        RollbackIfOpen(handle);
        throw;
    }
}

void TThreadDB::RollbackTransaction() {
    // The flag is cleared even when SQLite has already ended the transaction by itself.
    transactionOpen_ = false;
    RollbackIfOpen(Handle());
}

}  // namespace zentrana
