#include "service/commands/adpagingcommands.h"

namespace zentrana {

void ListADPagingExtensions(const QxRequest&, std::string&, TThreadDB&) {}

void AddADPagingExtension(const QxRequest&, std::string&, TThreadDB&) {}

void EditADPagingExtension(const QxRequest&, std::string&, TThreadDB&) {}

void RemoveADPagingExtension(const QxRequest&, std::string&, TThreadDB&) {}

void SetADOptions(const QxRequest&, std::string&, TThreadDB&) {}

}  // namespace zentrana
