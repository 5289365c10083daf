/*
 * A single private constructor sets every field; the public constructor and ServiceStopping both
 * delegate to it, and only ServiceStopping sets the stopping flag.
 */
#include "service/storage/dberror.h"

#include <sqlite3.h>

namespace zentrana {

DbError::DbError(int code, std::string sql, const std::string& message)
    : DbError(code, std::move(sql), message, false) {}

DbError::DbError(int code, std::string sql, const std::string& message, bool stopping)
    : std::runtime_error(message), code_(code), sql_(std::move(sql)), stopping_(stopping) {}

DbError DbError::ServiceStopping(std::string sql) {
    return DbError(SQLITE_INTERRUPT, std::move(sql), "the service is stopping", true);
}

bool DbError::IsConstraint() const {
    // Only these four extended codes count: a CHECK or FOREIGN KEY failure, or a bare
    // SQLITE_CONSTRAINT, answers false.
    switch (code_) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_ROWID:
        case SQLITE_CONSTRAINT_NOTNULL:
            return true;
        default:
            return false;
    }
}

}  // namespace zentrana
