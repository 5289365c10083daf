#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "service/commands/commandtable.h"
#include "service/host/settings.h"
#include "service/host/settingsstore.h"
#include "service/protocol/qxrequest.h"

namespace zentrana {

// The MAIN command object: configuration, liveness and logging options of the service itself.
class TMainFunctions {
  public:
    explicit TMainFunctions(SettingsStore& settings);

    // MAIN touches no table; the session is there because every command object is called alike.
    void ProcessMainCommand(const QxRequest& request, std::string& replyBody, TThreadDB& db) const;
    // The commands it runs.
    std::vector<std::string> CommandNames() const { return commands_.Names(); }

  private:
    CommandTable commands_;
};

void GetConfigSettings(const Settings& settings, std::string& replyBody);
void PingServer(std::string& replyBody);
// Saves the logging options and hands them to the log.
void SetOptions(const QxRequest& request, std::string& replyBody, SettingsStore& settings);

// "True"/"False" in any letter case, or an integer (true when not 0). Throws RequestError for
// any other text.
bool ReadBooleanText(std::string_view text);

}  // namespace zentrana
