#pragma once

#include <string>

#include "service/host/settingsstore.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// DEVICEMANAGER CHECKCISCOZONE (group name): the pre-flight check of a paging group. Sends the
// phones nothing they act on and answers one CHECK element per finding (LEVEL ok, warning or
// error; SUBJECT the group, the authentication server or a phone's name; TEXT a sentence).
void CheckCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                    const SettingsStore& settings);

}  // namespace zentrana
