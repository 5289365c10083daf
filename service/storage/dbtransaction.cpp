#include "service/storage/dbtransaction.h"

namespace zentrana {

DbTransaction::DbTransaction(TThreadDB& db)
    : db_(db), begun_(DbResult::Ok), joined_(db.InTransaction()), finished_(false) {
    if (!joined_) {
        begun_ = db_.BeginTransaction();
    }
}

DbTransaction::~DbTransaction() {
    if (IsOpen() && !joined_ && !finished_) {
        db_.RollbackTransaction();
    }
}

DbResult DbTransaction::Commit() {
    if (!IsOpen() || finished_) {
        return IsOpen() ? DbResult::Failed : begun_;
    }
    finished_ = true;
    return joined_ ? DbResult::Ok : db_.CommitTransaction();
}

DbResult CommitWhenStored(DbTransaction& transaction, DbResult change) {
    return change == DbResult::Ok ? transaction.Commit() : change;
}

}  // namespace zentrana
