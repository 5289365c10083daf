#pragma once

#include <string>
#include <vector>

#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// The ZONEMANAGER command object: the named zones of table zone and the members of the paging
// groups. It holds no state, and its commands are not serialised with DEVICEMANAGER's. Every
// value is bound to its statement, so names are stored and looked up exactly as sent.
void ProcessZoneManagerCommand(const QxRequest& request, std::string& replyBody, TThreadDB& db);
// The commands it runs.
std::vector<std::string> ZoneManagerCommandNames();

// Zones.
void ListZones(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void AddZone(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void RenameZone(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void GetZone(const QxRequest& request, std::string& replyBody, TThreadDB& db);

// Paging groups and their member phones.
void ListCiscoGroups(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void ListAvailablePhones(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void UpdateAvailablePhones(const QxRequest& request, std::string& replyBody, TThreadDB& db);

}  // namespace zentrana
