#pragma once

#include <string>
#include <string_view>

#include "service/protocol/qxrequest.h"

namespace zentrana {

// The MAIN command object: configuration, liveness and logging options of the service itself.
void ProcessMainCommand(const QxRequest& request, std::string& replyBody);

void GetConfigSettings(std::string& replyBody);
void PingServer(std::string& replyBody);
void SetOptions(const QxRequest& request, std::string& replyBody);

// "True"/"False" in any letter case, or an integer (true when not 0). Throws RequestError for
// any other text.
bool ReadBooleanText(std::string_view text);

}  // namespace zentrana
