#include "service/commands/commandreplies.h"

#include "service/protocol/envelope.h"

namespace zentrana {

std::string DatabaseSaveError() {
    return StatusError(-2009, "Database error saving changes. See logs.");
}

std::string ReplyForChange(DbResult result, std::string_view duplicateMessage) {
    switch (result) {
        case DbResult::Ok:
            return {};
        case DbResult::ConstraintViolation:
            return StatusError(-1572, duplicateMessage);
        case DbResult::Failed:
        case DbResult::NotRun:  // stopping: nothing was stored
            break;
    }
    return DatabaseSaveError();
}

}  // namespace zentrana
