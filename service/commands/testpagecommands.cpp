#include "service/commands/testpagecommands.h"

namespace zentrana {

void TestCiscoZone(const QxRequest&, std::string&, TThreadDB&) {}

void TestCiscoZoneStop(const QxRequest&, std::string&, TThreadDB&) {}

}  // namespace zentrana
