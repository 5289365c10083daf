/*
 * Handles the call-manager commands and the AXL and authentication options. The record commands
 * check their parameters first, answering -1572 for a bad port or for a text that does not fit its
 * column. Only then do they run one database step through ReplyOfDatabaseWork. The two option
 * commands write their values through SettingsStore::Update and pass the saved settings on: the
 * AXL values go to the running discovery thread and the authentication values to the
 * authentication service. The authentication service is restarted only when the mode or the port
 * actually changed.
 */
#include "service/commands/ciscocmcommands.h"
#include "service/commands/replybuilder.h"

#include <chrono>
#include <optional>
#include <vector>

#include "service/commands/commandparameters.h"
#include "service/commands/commandreplies.h"
#include "service/commands/componentsettings.h"
#include "service/commands/valuelimits.h"
#include "service/host/qxlogging.h"
#include "service/protocol/envelope.h"
#include "service/storage/ciscocmtable.h"

namespace zentrana {

namespace {

constexpr const char* kCMExists = "CM with the same IP address already exists";
constexpr const char* kInvalidPort = "Invalid port value";

// Tells the running discovery thread about new connection values; there is none in a service
// that is starting or stopping.
void WakeDiscovery(const Settings& settings, const DiscoveryHolder& holder) {
    const auto discovery = holder.Current();
    if (!discovery) {
        return;
    }
    // A discovery failure is only logged, so the new settings stay saved and the command still
    // answers ok.
    try {
        discovery->UpdateConnection(settings.ciscoAxlIp, settings.ciscoAxlPort,
                                    settings.ciscoAxlUser, settings.ciscoAxlPassword);
    } catch (const std::exception& error) {
        WriteLog(std::string("Error calling AXL Manager: ") + error.what());
    }
}

// The reply for a call manager whose texts do not fit their columns; nothing when they fit.
std::optional<std::string> TooLongCallManager(const CiscoCMRecord& record) {
    // Only the text fields are checked; the port is already an integer that IsPort accepted.
    const auto tooLong = TooLongValue("ciscocm", {{"ipaddress", record.ipaddress},
                                                  {"username", record.username},
                                                  {"password", record.password}});
    if (!tooLong) {
        return std::nullopt;
    }
    return StatusError(-1572, *tooLong);
}

// The reply that lists the call managers, in the order given.
std::string CallManagerList(const std::vector<CiscoCMRecord>& records) {
    ListReply reply;
    for (const auto& record : records) {
        reply.Add({{"IPADDRESS", record.ipaddress},
                   {"PORT", std::to_string(record.axlport)},
                   {"USERNAME", record.username}});
    }
    return reply.Body();
}

// The reply with the call manager's values; an empty response when there is none.
std::string CallManagerReply(const std::optional<CiscoCMRecord>& record) {
    if (!record) {
        return NoRecordReply();
    }
    // The address is not echoed in the reply; it is the value the record was found by.
    return RecordReply({{"CISCOCMID", std::to_string(record->ciscocmid)},
                        {"AXLPORT", std::to_string(record->axlport)},
                        {"USERNAME", record->username},
                        {"PASSWORD", record->password}});
}

}  // namespace

void AddCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    CiscoCMRecord record;
    record.ipaddress = request.Parameter(0);
    // The parameters are address, port, user and password. A port that is no integer or that
    // IsPort rejects refuses the command before the database is touched.
    const auto axlport = IntegerParameterIn(request, 1, IsPort);
    if (!axlport) {
        replyBody = StatusError(-1572, kInvalidPort);
        return;
    }
    record.axlport = *axlport;
    record.username = request.Parameter(2);
    record.password = request.Parameter(3);
    if (auto tooLong = TooLongCallManager(record)) {
        replyBody = *tooLong;
        return;
    }
    replyBody = ReplyOfDatabaseWork(SaveFailure(kCMExists), [&] {
        CiscoCMTable table(db);
        // An address that is already stored answers a refusal, and nothing is inserted.
        if (table.AddressExists(record.ipaddress)) {
            return StatusError(-1572, kCMExists);
        }
        table.Add(record.ipaddress, record.axlport, record.username, record.password);
        return std::string();
    });
}

void EditCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    // Edit parameters shift by one: id, address, port, user, password. The id must be an integer.
    const auto ciscocmid = IntegerParameter(request, 0);
    if (!ciscocmid) {
        replyBody = StatusError(-1572, "Invalid call manager id");
        return;
    }
    const auto axlport = IntegerParameterIn(request, 2, IsPort);
    if (!axlport) {
        replyBody = StatusError(-1572, kInvalidPort);
        return;
    }
    CiscoCMRecord record;
    record.ciscocmid = *ciscocmid;
    record.ipaddress = request.Parameter(1);
    record.axlport = *axlport;
    record.username = request.Parameter(3);
    record.password = request.Parameter(4);
    if (auto tooLong = TooLongCallManager(record)) {
        replyBody = *tooLong;
        return;
    }
    replyBody = ReplyOfDatabaseWork(SaveFailure(kCMExists), [&] {
        // Unlike AddCiscoCM, no address check runs before the update.
        CiscoCMTable(db).Update(record);
        return std::string();
    });
}

void RemoveCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    replyBody = ReplyOfDatabaseWork(SaveFailure(), [&] {
        CiscoCMTable(db).RemoveByAddress(request.Parameter(0));
        return std::string();
    });
}

// The list shows address, port and user; only GetCiscoCM returns the password.
void ListCiscoCMs(const QxRequest&, std::string& replyBody, TThreadDB& db) {
    replyBody = ReplyOfDatabaseWork(ReadFailure("Cisco call managers"),
                                    [&] { return CallManagerList(CiscoCMTable(db).List()); });
}

void GetCiscoCM(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    replyBody = ReplyOfDatabaseWork(ReadFailure("Cisco call manager"), [&] {
        return CallManagerReply(CiscoCMTable(db).FindByAddress(request.Parameter(0)));
    });
}

// A bad port answers -3201 and saves nothing.
void AXLSetOptions(const QxRequest& request, std::string& replyBody, SettingsStore& settings,
                   const DiscoveryHolder& discovery) {
    const std::string ip = request.Parameter(0);
    const auto port = IntegerParameterIn(request, 1, IsPort);
    if (!port) {
        replyBody = StatusError(-3201, "Warning: Invalid AXL port");
        return;
    }
    // Update returns the settings as saved, and discovery is handed exactly those values.
    const Settings now = settings.Update([&](Settings& changed) {
        changed.ciscoAxlIp = ip;
        changed.ciscoAxlPort = *port;
        changed.ciscoAxlUser = request.Parameter(2);
        changed.ciscoAxlPassword = request.Parameter(3);
    });
    WakeDiscovery(now, discovery);
    // The reply is ok whether or not a discovery thread was running.
    replyBody = kStatusOk;
}

void AuthServerSetOptions(const QxRequest& request, std::string& replyBody, SettingsStore& settings,
                          AuthenticationService& authentication) {
    const auto mode = IntegerParameterIn(request, 0, IsAuthenticationMode);
    const auto port = IntegerParameterIn(request, 1, IsAuthenticationPort);
    // Mode and port are both checked before anything is saved, and one message covers either
    // fault.
    if (!mode || !port) {
        replyBody = StatusError(-3201, "Warning: Authentication mode/port is invalid");
        return;
    }
    bool changed = false;
    const Settings now = settings.Update([&](Settings& next) {
        // The value of changed is worked out inside Update from the stored values, before they are
        // overwritten. Example: with mode 1 and port 8080 stored, a request for 1 and 8080 leaves
        // changed false, so the authentication service keeps running untouched.
        changed = *mode != next.authenticationMode || *port != next.authenticationPort;
        next.authenticationMode = *mode;
        next.authenticationPort = *port;
    });
    if (changed) {
        // Starts nothing unless the mode is 0.
        authentication.Restart(AuthenticationOptionsOf(now));
    }
    replyBody = kStatusOk;
}

}  // namespace zentrana
