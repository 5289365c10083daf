#pragma once

#include <string>

#include "service/host/settingsstore.h"
#include "service/protocol/qxrequest.h"
#include "service/sip/sipextensionrecords.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// DEVICEMANAGER: local and allowed SIP extensions and the SIP options. A change is stored first
// and handed to the extension manager only once it is; the lists and the extension's values come
// from the manager, which knows the registration status.
void ListLocalSIPExtensions(const QxRequest& request, std::string& replyBody,
                            SipExtensionOperations& sip);
void GetLocalSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                          SipExtensionOperations& sip);
void AddLocalSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                          SipExtensionOperations& sip);
void EditLocalSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                           SipExtensionOperations& sip);
void DeleteLocalSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                             SipExtensionOperations& sip);
void GetNextAvailableLocalSIPPort(const QxRequest& request, std::string& replyBody, TThreadDB& db);

void ListAllowedSIPExtensions(const QxRequest& request, std::string& replyBody,
                              SipExtensionOperations& sip);
void AddAllowedSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                            SipExtensionOperations& sip);
void EditAllowedSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                             SipExtensionOperations& sip);
void DeleteAllowedSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                               SipExtensionOperations& sip);

// Saves the SIP server and restarts the manager when it changed; the allow-all option is kept in
// memory only.
void SIPSetOptions(const QxRequest& request, std::string& replyBody, SettingsStore& settings,
                   SipExtensionOperations& sip);
// The delays and packet size of the audio sent to SIP callers.
void SetSIPAdvancedSettings(const QxRequest& request, std::string& replyBody,
                            SettingsStore& settings);
// Changes nothing; answers success.
void UpdateSIPAdvancedSettings(const QxRequest& request, std::string& replyBody);

}  // namespace zentrana
