#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "service/storage/dbquery.h"

struct sqlite3;

namespace zentrana {

// ProgramDir()/"data-uni"/"Zentrana.db".
std::filesystem::path DatabaseFile();

// An error of the database engine, carrying its result code.
class DbError : public std::runtime_error {
  public:
    DbError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }
    // A UNIQUE, PRIMARY KEY or NOT NULL constraint refused the change.
    bool IsConstraint() const;

  private:
    int code_;
};

// Outcome of a changing statement.
enum class DbResult {
    Ok,
    ConstraintViolation,  // the database refused the change (unique, primary key, not null)
    Failed,               // any other failure; already logged
    NotRun,               // the service is stopping
};

// One named connection to the database file.
class DbSession {
  public:
    DbSession(std::string name, sqlite3* handle) : name_(std::move(name)), handle_(handle) {}
    ~DbSession();
    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;

    const std::string& name() const { return name_; }
    sqlite3* handle() const { return handle_; }
    bool IsConnected() const { return handle_ != nullptr; }

    // Opens DatabaseFile() read-write (never creates it) with the service's connection settings:
    // WAL journal, a full flush on commit, a long busy timeout. Does nothing when connected
    // already. Throws DbError.
    void Connect();

  private:
    std::string name_;
    sqlite3* handle_;
};

// Session numbering shared by every connection the service opens.
extern std::mutex SessionLock;
extern int SessionCounter;

// Increments SessionCounter under SessionLock and returns the new value.
int NextSessionNumber();
// "ZTAccountSession" + NextSessionNumber().
std::string NextDBSessionName();

// Opens a connection named "ZTAccountSession" + the next counter value. Throws DbError when the
// file cannot be opened.
std::unique_ptr<DbSession> CreateDBSession();

// Runs one statement on a connection and fills the query with its rows (SELECT) or nothing.
// Throws DbError.
void ExecuteOn(sqlite3* handle, DbQuery& query);

// The database session of one thread or console connection, with the service's uniform handling
// of database errors: retries, log lines instead of exceptions, and no database work at all
// once the service is stopping.
class TThreadDB {
  public:
    TThreadDB();
    ~TThreadDB();
    TThreadDB(const TThreadDB&) = delete;
    TThreadDB& operator=(const TThreadDB&) = delete;

    // "ZTAccountSession<n>" and "zt" + that name.
    const std::string& SessionName() const;
    const std::string& DatabaseName() const { return databaseName_; }

    // Opens a SELECT whose SQL and parameters the caller set. False when it failed twice.
    bool DBRunQuery(DbQuery& query);
    bool DBRunQuery(DbQuery& query, const std::string& sql);
    // Executes a changing statement in a transaction of its own, or as part of the one open on
    // this connection (which then decides whether it is kept). Never throws.
    DbResult DBRunCommand(DbQuery& query);
    // Executes without a transaction. Throws DbError.
    void DBRunCommand(DbQuery& query, const std::string& sql);
    // Executes in a transaction of its own, or in the one open on this connection. Throws DbError
    // when the transaction cannot start.
    DbResult DBRunCommand(const std::string& sql);

    // True when a row of table has field equal to value. Table and field are fixed names of the
    // caller, never outside input. Throws DbError.
    bool DBDuplicateCheck(const std::string& table, const std::string& field,
                          const std::string& value);
    bool DBDuplicateIntCheck(const std::string& table, const std::string& field, int value);

    // Row id of the last insert on this session.
    std::int64_t LastInsertRowId() const;

    // A transaction is open on this connection (see DbTransaction).
    bool InTransaction() const;

  private:
    friend class DbTransaction;

    // BEGIN IMMEDIATE, with the same retries as a single change.
    DbResult BeginTransaction();
    DbResult CommitTransaction();
    void RollbackTransaction();

    std::unique_ptr<DbSession> session_;
    std::string databaseName_;
};

}  // namespace zentrana
