#include "service/commands/zonemanagerfunctions.h"

namespace zentrana {

void ProcessZoneManagerCommand(const QxRequest&, std::string& replyBody, TThreadDB&) {
    replyBody.clear();
}

}  // namespace zentrana
