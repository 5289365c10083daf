#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "service/storage/dberror.h"
#include "service/storage/dbquery.h"

struct sqlite3;

namespace zentrana {

// ProgramDir()/"data-uni"/"Zentrana.db".
std::filesystem::path DatabaseFile();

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

// Runs one statement on a connection and fills the query with its rows (SELECT) or nothing.
// Throws DbError.
void ExecuteOn(sqlite3* handle, DbQuery& query);

// The database work of one thread or console connection, with the service's uniform handling
// of database errors: retries, a log line for every failure, and no database work at all once
// the service is stopping. Every failure is thrown as DbError.
class TThreadDB {
  public:
    // Whether statements run once the service is stopping. Only the page history's last
    // writes need to: a page that the orderly stop ended must be stored as ended, or the next
    // start would stop its phones a second time.
    enum class DuringStop { Refused, Allowed };

    // On a connection of its own, named "ZTAccountSession<n>".
    explicit TThreadDB(DuringStop duringStop = DuringStop::Refused);
    // On a connection that the caller keeps open for as long as this object lives.
    explicit TThreadDB(DbSession& session);
    ~TThreadDB();
    TThreadDB(const TThreadDB&) = delete;
    TThreadDB& operator=(const TThreadDB&) = delete;

    // The connection's name, and "zt" + that name.
    const std::string& SessionName() const;
    const std::string& DatabaseName() const { return databaseName_; }

    // Runs a SELECT whose SQL and parameters the caller set and fills the query with its rows;
    // tries once more after a pause before it gives up.
    void DBRunQuery(DbQuery& query);
    // Runs a changing statement in a transaction of its own, or as part of the one open on this
    // connection, which then decides whether it is kept.
    void DBRunCommand(DbQuery& query);

    // A transaction is open on this connection (see DbTransaction).
    bool InTransaction() const { return transactionOpen_; }

  private:
    friend class DbTransaction;

    // BEGIN IMMEDIATE, tried three times.
    void BeginTransaction();
    // Rolls back whatever is left when the commit fails.
    void CommitTransaction();
    void RollbackTransaction();

    void RunInOpenTransaction(DbQuery& query);
    sqlite3* Handle() const { return session_.handle(); }

    std::unique_ptr<DbSession> ownSession_;
    DbSession& session_;
    std::string databaseName_;
    bool transactionOpen_ = false;
    DuringStop duringStop_ = DuringStop::Refused;
};

}  // namespace zentrana
