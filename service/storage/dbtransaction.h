#pragma once

#include "service/storage/threaddb.h"

namespace zentrana {

// One transaction on a connection, from construction until Commit; whatever it changed is rolled
// back when it ends without one (an early return, an exception). It starts with BEGIN
// IMMEDIATE, so it holds the database's write lock from the first statement: a check made inside
// it still holds when the change it guards is written, whatever other connections do meanwhile.
//
// A transaction begun while one is open on the same connection joins it: its Commit and its end
// leave the decision to the outer one, so that a change can be written the same way on its own
// or as part of a larger one.
class DbTransaction {
  public:
    explicit DbTransaction(TThreadDB& db);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    // Ok once begun; Failed when it could not start (logged), NotRun while the service stops.
    // Nothing may be written unless it is Ok.
    DbResult Begun() const { return begun_; }
    bool IsOpen() const { return begun_ == DbResult::Ok; }

    // Makes every change of the transaction durable at once. Failed (logged, all rolled back)
    // when the database refuses; NotRun when the transaction never began.
    DbResult Commit();

  private:
    TThreadDB& db_;
    DbResult begun_;
    bool joined_;    // an outer transaction decides
    bool finished_;  // committed or rolled back
};

// Commits when change is Ok; otherwise returns change and leaves the transaction to roll back.
DbResult CommitWhenStored(DbTransaction& transaction, DbResult change);

}  // namespace zentrana
