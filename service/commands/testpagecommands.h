#pragma once

#include <string>

#include "service/host/settingsstore.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// DEVICEMANAGER: the test page of a paging group from a WAV file, and cutting it short.
// The page uses the settings as they are when it starts.
void TestCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                   const SettingsStore& settings);
void TestCiscoZoneStop(const QxRequest& request, std::string& replyBody, TThreadDB& db);
// Cuts every test page short; returns once each has handed its stop commands to the phone
// command loop.
void StopTestPages();

}  // namespace zentrana
