#include "service/commands/ciscozonecommands.h"

namespace zentrana {

void AddCiscoZone(const QxRequest&, std::string&, TThreadDB&) {}

void EditCiscoZone(const QxRequest&, std::string&, TThreadDB&) {}

void RemoveCiscoZone(const QxRequest&, std::string&, TThreadDB&) {}

void ListCiscoZones(const QxRequest&, std::string&, TThreadDB&) {}

void GetCiscoZone(const QxRequest&, std::string&, TThreadDB&) {}

void TestCiscoZone(const QxRequest&, std::string&, TThreadDB&) {}

void TestCiscoZoneStop(const QxRequest&, std::string&, TThreadDB&) {}

}  // namespace zentrana
