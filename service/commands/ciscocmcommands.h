#pragma once

#include <string>

#include "service/host/settingsstore.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// DEVICEMANAGER: Call-manager records and the AXL and authentication options.
void AddCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void EditCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void RemoveCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void ListCiscoCMs(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void GetCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db);
// These two save the settings they change.
void AXLSetOptions(const QxRequest& request, std::string& replyBody, SettingsStore& settings);
void AuthServerSetOptions(const QxRequest& request, std::string& replyBody,
                          SettingsStore& settings);

}  // namespace zentrana
