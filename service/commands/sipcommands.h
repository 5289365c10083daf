#pragma once

#include <string>

#include "service/protocol/qxrequest.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// DEVICEMANAGER: Local and allowed SIP extensions and the SIP options.
void ListLocalSIPExtensions(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void ListAllowedSIPExtensions(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void AddLocalSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void AddAllowedSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void EditLocalSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void EditAllowedSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void SIPSetOptions(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void SetSIPAdvancedSettings(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void UpdateSIPAdvancedSettings(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void GetLocalSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void GetNextAvailableLocalSIPPort(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void DeleteLocalSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db);
void DeleteAllowedSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db);

}  // namespace zentrana
