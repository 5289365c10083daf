/*
 * Builds the replies a command gives when its database work fails, and runs that work. SaveFailure
 * and ReadFailure prepare a DatabaseFailure before the work starts. ReplyOfDatabaseWork answers a
 * constraint DbError with the refusal when one is set, and any other DbError with the general
 * reply.
 */
#include "service/commands/commandreplies.h"

#include "service/protocol/envelope.h"
#include "service/storage/dberror.h"

namespace zentrana {

DatabaseFailure SaveFailure(std::string_view duplicateMessage) {
    DatabaseFailure failure{StatusError(-2009, "Database error saving changes. See logs."), {}};
    if (!duplicateMessage.empty()) {
        failure.refusal = StatusError(-1572, duplicateMessage);
    }
    return failure;
}

DatabaseFailure ReadFailure(std::string_view what) {
    return {StatusError(-2009, "Database error getting " + std::string(what) + ". See logs."), {}};
}

std::string ReplyOfDatabaseWork(const DatabaseFailure& failure,
                                const std::function<std::string()>& work) {
    try {
        return work();
    } catch (const DbError& error) {
        if (error.IsConstraint() && !failure.refusal.empty()) {
            return failure.refusal;
        }
        return failure.reply;
    }
}

}  // namespace zentrana
