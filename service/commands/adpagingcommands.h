#pragma once

#include <string>

#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// DEVICEMANAGER: Analog-to-digital paging extensions and their options.
void ListADPagingExtensions(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void AddADPagingExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void EditADPagingExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void RemoveADPagingExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void SetADOptions(const QxRequest& request, std::string& replyBody, TThreadDB& db);

}  // namespace zentrana
