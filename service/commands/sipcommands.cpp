#include "service/commands/sipcommands.h"

namespace zentrana {

// These answer the plain success status until the SIP extension manager lands.
void ListLocalSIPExtensions(const QxRequest&, std::string&, TThreadDB&) {}

void ListAllowedSIPExtensions(const QxRequest&, std::string&, TThreadDB&) {}

void AddLocalSIPExtension(const QxRequest&, std::string&, TThreadDB&) {}

void AddAllowedSIPExtension(const QxRequest&, std::string&, TThreadDB&) {}

void EditLocalSIPExtension(const QxRequest&, std::string&, TThreadDB&) {}

void EditAllowedSIPExtension(const QxRequest&, std::string&, TThreadDB&) {}

void SIPSetOptions(const QxRequest&, std::string&, TThreadDB&) {}

void SetSIPAdvancedSettings(const QxRequest&, std::string&, TThreadDB&) {}

void UpdateSIPAdvancedSettings(const QxRequest&, std::string&, TThreadDB&) {}

void GetLocalSIPExtension(const QxRequest&, std::string&, TThreadDB&) {}

void GetNextAvailableLocalSIPPort(const QxRequest&, std::string&, TThreadDB&) {}

void DeleteLocalSIPExtension(const QxRequest&, std::string&, TThreadDB&) {}

void DeleteAllowedSIPExtension(const QxRequest&, std::string&, TThreadDB&) {}

}  // namespace zentrana
