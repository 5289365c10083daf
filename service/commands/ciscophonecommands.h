/*
 * Declares the phone commands: records added, edited, removed and read by phone name, plus listing
 * the discovered phones with their selection and storing the ticked ones.
 */
#pragma once

#include <string>

#include "service/axl/discoveryholder.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// DEVICEMANAGER: Phone records, and phones picked from the ones that discovery found.
void AddCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void EditCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void RemoveCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void ListCiscoPhones(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void GetCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void ListAXLPhones(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                   const DiscoveryHolder& discovery);
// Stores the ticked phones that are not kept yet and drops the stored ones that are no longer
// ticked, all in one transaction.
void SelectAXLPhones(const QxRequest& request, std::string& replyBody, TThreadDB& db);

}  // namespace zentrana
