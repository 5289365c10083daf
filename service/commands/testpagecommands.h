#pragma once

#include <string>

#include "service/commands/testpages.h"
#include "service/host/settingsstore.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// DEVICEMANAGER: the test page of a paging group from a WAV file, and cutting it short.
// The page uses the settings as they are when it starts, and joins the running pages.
void TestCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                   const SettingsStore& settings, TestPages& pages);
void TestCiscoZoneStop(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                       TestPages& pages);

}  // namespace zentrana
