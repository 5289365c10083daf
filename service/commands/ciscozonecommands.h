/*
 * Declares the Add, Edit, Remove, List and Get Cisco zone handlers that the DEVICEMANAGER table
 * registers; each reads a QxRequest, leaves its answer in replyBody and works through the
 * connection's TThreadDB session.
 */
#pragma once

#include <string>

#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// DEVICEMANAGER: Paging groups and the test page.
void AddCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void EditCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void RemoveCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void ListCiscoZones(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void GetCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db);

}  // namespace zentrana
