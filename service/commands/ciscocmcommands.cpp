#include "service/commands/ciscocmcommands.h"

namespace zentrana {

void AddCiscoCM(const QxRequest&, std::string&, TThreadDB&) {}

void EditCiscoCM(const QxRequest&, std::string&, TThreadDB&) {}

void RemoveCiscoCM(const QxRequest&, std::string&, TThreadDB&) {}

void ListCiscoCMs(const QxRequest&, std::string&, TThreadDB&) {}

void GetCiscoCM(const QxRequest&, std::string&, TThreadDB&) {}

void AXLSetOptions(const QxRequest&, std::string&, TThreadDB&) {}

void AuthServerSetOptions(const QxRequest&, std::string&, TThreadDB&) {}

}  // namespace zentrana
