#pragma once

#include <string>

#include "service/appserver/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// The ZONEMANAGER command object: the named groups of table zone and their members. It holds
// no state, and its commands are not serialised with DEVICEMANAGER's.
void ProcessZoneManagerCommand(const QxRequest& request, std::string& replyBody, TThreadDB& db);

}  // namespace zentrana
