#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zentrana {

// What a command answers when its database work fails.
struct DatabaseFailure {
    std::string reply;    // any failure, the service stopping included
    std::string refusal;  // a unique, primary key or not null constraint refused the change;
                          // empty: answered with reply
};

// CODE -2009 "Database error saving changes. See logs.", or CODE -1572 with duplicateMessage
// when a constraint refused the change and there is such a message.
DatabaseFailure SaveFailure(std::string_view duplicateMessage = {});
// CODE -2009 "Database error getting <what>. See logs."
DatabaseFailure ReadFailure(std::string_view what);

// The reply that work returns, or the failure's reply when the database failed the work (the
// database layer has logged it; a transaction the work began has rolled back). Work that did not
// run is never answered with success.
std::string ReplyOfDatabaseWork(const DatabaseFailure& failure,
                                const std::function<std::string()>& work);

}  // namespace zentrana
