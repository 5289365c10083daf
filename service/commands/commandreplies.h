#pragma once

#include <string>
#include <string_view>

#include "service/storage/threaddb.h"

namespace zentrana {

// The reply for a change that the database refused for another reason than a duplicate.
std::string DatabaseSaveError();

// Empty (success) when the change was stored; CODE -1572 with duplicateMessage when a unique
// constraint refused it; CODE -2009 for any other failure. A refused change is never answered
// with success.
std::string ReplyForChange(DbResult result, std::string_view duplicateMessage);

}  // namespace zentrana
