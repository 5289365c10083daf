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
    // Throws DbError when the transaction cannot begin, the service stopping included.
    explicit DbTransaction(TThreadDB& db);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    // Makes every change of the transaction durable at once. Throws DbError, with every change
    // rolled back, when the database refuses.
    void Commit();

  private:
    TThreadDB& db_;
    bool joined_;    // an outer transaction decides
    bool finished_;  // committed or rolled back
};

}  // namespace zentrana
