/*
 * Owns or joins a TThreadDB transaction, decided once at construction.
 */
#include "service/storage/dbtransaction.h"

namespace zentrana {

DbTransaction::DbTransaction(TThreadDB& db)
    : db_(db), joined_(db.InTransaction()), finished_(false) {
    if (!joined_) {
        db_.BeginTransaction();
    }
}

DbTransaction::~DbTransaction() {
    if (!joined_ && !finished_) {
        db_.RollbackTransaction();
    }
}

void DbTransaction::Commit() {
    if (joined_ || finished_) {
        return;
    }
    // Set first, so that a commit that throws is not rolled back again by the destructor.
    finished_ = true;
    db_.CommitTransaction();
}

}  // namespace zentrana
