#pragma once

#include <string>

#include "service/axl/discoveryholder.h"
#include "service/host/settingsstore.h"
#include "service/phones/authserver.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// DEVICEMANAGER: Call-manager records and the AXL and authentication options.
void AddCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void EditCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void RemoveCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void ListCiscoCMs(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void GetCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db);
// These two save the settings they change, then hand them to discovery or to the
// authentication server.
void AXLSetOptions(const QxRequest& request, std::string& replyBody, SettingsStore& settings,
                   const DiscoveryHolder& discovery);
void AuthServerSetOptions(const QxRequest& request, std::string& replyBody, SettingsStore& settings,
                          AuthenticationService& authentication);

}  // namespace zentrana
