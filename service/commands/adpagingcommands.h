#pragma once

#include <string>

#include "service/host/settingsstore.h"
#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// DEVICEMANAGER: Analog-to-digital paging extensions and their options.
void ListADPagingExtensions(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void AddADPagingExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void EditADPagingExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void RemoveADPagingExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db);
// Keeps the options in memory only, but saves the other settings as every option command does.
void SetADOptions(const QxRequest& request, std::string& replyBody, SettingsStore& settings);

}  // namespace zentrana
