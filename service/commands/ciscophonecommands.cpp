#include "service/commands/ciscophonecommands.h"

namespace zentrana {

void AddCiscoPhone(const QxRequest&, std::string&, TThreadDB&) {}

void EditCiscoPhone(const QxRequest&, std::string&, TThreadDB&) {}

void RemoveCiscoPhone(const QxRequest&, std::string&, TThreadDB&) {}

void ListCiscoPhones(const QxRequest&, std::string&, TThreadDB&) {}

void GetCiscoPhone(const QxRequest&, std::string&, TThreadDB&) {}

void ListAXLPhones(const QxRequest&, std::string&, TThreadDB&) {}

void SelectAXLPhones(const QxRequest&, std::string&, TThreadDB&) {}

}  // namespace zentrana
