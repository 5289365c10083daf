/*
 * Handles the DEVICEMANAGER SIP commands. A local-extension change first reads the parameters, at
 * positions set by a LocalExtensionLayout, into a LocalSipRow. It then checks the ports and column
 * lengths and resolves the group name to a zone id. StoreThenTell runs the table change inside a
 * DbTransaction and calls the matching SipExtensionOperations method only after the commit. Lists
 * and single-extension reads come from the manager's lists, not from the tables; only the group
 * name is read from the database. The option commands change the SettingsStore, and SIPSetOptions
 * restarts the manager when the server address or port changes.
 */
#include "service/commands/sipcommands.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "service/commands/commandparameters.h"
#include "service/commands/commandreplies.h"
#include "service/commands/mainfunctions.h"
#include "service/commands/replybuilder.h"
#include "service/commands/valuelimits.h"
#include "service/host/qxlogging.h"
#include "service/protocol/envelope.h"
#include "service/storage/allowedextensiontable.h"
#include "service/storage/ciscozonetable.h"
#include "service/storage/dbtransaction.h"
#include "service/storage/localsiptable.h"

namespace zentrana {

namespace {

constexpr std::string_view kExtensionExists = "SIP extension already exists";
constexpr std::string_view kZoneNotFound = "WARNING: Zone not found";
constexpr std::string_view kInvalidDelay =
    "Warning: Invalid delay value.  Must be a number from 0 to 10000";
constexpr std::string_view kInvalidPacketSize =
    "Warning: Invalid packet size.  Must be a number from 20 to 100";
// Shared by the duplicate-extension reply and both too-long replies.
constexpr int kExtensionCode = -1561;
constexpr int kZoneNotFoundCode = -1204;
// Offered when the stored ports cannot be read.
constexpr int kFirstLocalPort = 5090;
// The group of an extension that pages no group.
constexpr int kNoGroup = -1;

// Where the values of a local extension stand in the request: EDIT has the old extension in
// front of them, and reads the sound file only when it is to be played.
struct LocalExtensionLayout {
    std::size_t extension;
    std::size_t password;
    std::size_t usedefault;
    std::size_t serverip;
    std::size_t serverport;
    std::size_t localport;
    std::size_t zonename;
    std::size_t play;
    std::size_t soundfile;
    bool soundFileOnlyWhenPlayed;
};

// ADD reads extension, password, default flag, server, server port, local port, zone, play flag
// and sound file from parameters 0 to 8.
constexpr LocalExtensionLayout kAddLayout{0, 1, 2, 3, 4, 5, 6, 7, 8, false};
// EDIT shifts every position up by one because parameter 0 is the old extension; for example, the
// password is read from 2 instead of 1.
constexpr LocalExtensionLayout kEditLayout{1, 2, 3, 4, 5, 6, 7, 8, 9, true};

// An extension on the default server may carry no port of its own.
bool IsServerPort(int value) {
    // Bounds are inclusive: 0 and 65535 pass, while 65536 or -1 makes ReadPorts answer -1562.
    return value >= 0 && value <= 65535;
}

bool IsSipDelay(int value) {
    // Inclusive: 0 and 10000 pass, 10001 is refused.
    return value >= 0 && value <= 10000;
}

bool IsSipPacketSize(int value) {
    // Inclusive: 20 and 100 pass, 19 and 101 are refused.
    return value >= 20 && value <= 100;
}

void LogCommand(const std::string& text) {
    WriteLog("DeviceManagerFunctions: " + text);
}

std::string ExtensionExists() {
    return StatusError(kExtensionCode, kExtensionExists);
}

std::string ZoneNotFound() {
    return StatusError(kZoneNotFoundCode, kZoneNotFound);
}

// The group named by a local extension: none for an empty name, nothing when no group has it.
std::optional<int> GroupIdOf(TThreadDB& db, const std::string& zonename) {
    // An empty name maps to kNoGroup without a database query.
    if (zonename.empty()) {
        return kNoGroup;
    }
    // A nullopt from FindId means no group has that name; the callers answer it with -1204.
    return CiscoZoneTable(db).FindId(zonename);
}

// The name of an extension's group: empty for none, nothing when the group is gone.
std::optional<std::string> GroupNameOf(TThreadDB& db, int zoneid) {
    // kNoGroup, like any other negative id, maps to an empty name without a query.
    if (zoneid < 0) {
        return std::string();
    }
    // A linear scan of every group name; the first group with a matching id wins.
    for (const auto& group : CiscoZoneTable(db).ListNames()) {
        if (group.ciscozoneid == zoneid) {
            return group.zonename;
        }
    }
    return std::nullopt;
}

// The reply refusing a port of the request; nothing when both are valid.
std::optional<std::string> ReadPorts(const QxRequest& request, const LocalExtensionLayout& at,
                                     LocalSipRow& row) {
    // The server port is checked first, so when both ports are invalid the reply is -1562. The row
    // is written only when both ports pass.
    const auto serverport = IntegerParameterIn(request, at.serverport, IsServerPort);
    if (!serverport) {
        return StatusError(-1562, "Invalid port");
    }
    const auto localport = IntegerParameterIn(request, at.localport, IsPort);
    if (!localport) {
        return StatusError(-1563, "Invalid local port");
    }
    row.sipserverport = *serverport;
    row.siplocalport = *localport;
    return std::nullopt;
}

// The reply for an extension whose texts do not fit their columns; nothing when they fit.
std::optional<std::string> TooLongLocalExtension(const LocalSipRow& row) {
    // Runs after every text field of the row has been filled, including the sound file when it was
    // read.
    const auto tooLong = TooLongValue("localsip", {{"sipextension", row.sipextension},
                                                   {"sippassword", row.sippassword},
                                                   {"sipserverip", row.sipserverip},
                                                   {"connectsoundfile", row.connectsoundfile}});
    if (!tooLong) {
        return std::nullopt;
    }
    // The message from TooLongValue becomes the text of a -1561 reply.
    return StatusError(kExtensionCode, *tooLong);
}

// Every value of a local extension but its group, or the reply refusing the request. A
// default-server flag that is no Boolean ends the command without a reply.
std::optional<std::string> ReadLocalExtension(const QxRequest& request,
                                              const LocalExtensionLayout& at, LocalSipRow& row) {
    row.sipextension = request.Parameter(at.extension);
    row.sippassword = request.Parameter(at.password);
    row.usedefaultserver = ReadBooleanText(request.Parameter(at.usedefault));
    row.sipserverip = request.Parameter(at.serverip);
    // The ports are checked before the play flag and sound file are read.
    if (auto refused = ReadPorts(request, at, row)) {
        return refused;
    }
    // A missing or non-Boolean play flag counts as false rather than refusing the request.
    row.playconnectsoundfile = BooleanParameter(request, at.play).value_or(false);
    // ADD always reads the sound file. EDIT reads it only when the flag is set, and otherwise
    // leaves the field as the row was constructed.
    if (row.playconnectsoundfile || !at.soundFileOnlyWhenPlayed) {
        row.connectsoundfile = request.Parameter(at.soundfile);
    }
    return TooLongLocalExtension(row);
}

// The zoneid field must already be set: ADD sets it before reading the row, and EDIT sets it
// inside the transaction, before tell runs.
TSIPAddExtension AddRecordOf(const LocalSipRow& row) {
    TSIPAddExtension record;
    record.sipserverip = row.sipserverip;
    record.sipserverport = row.sipserverport;
    record.extension = row.sipextension;
    record.password = row.sippassword;
    record.usedefault = row.usedefaultserver;
    record.siplocalport = row.siplocalport;
    record.zoneid = row.zoneid;
    record.playconnectsoundfile = row.playconnectsoundfile;
    record.connectsoundfile = row.connectsoundfile;
    return record;
}

// The manager finds the entry by oldextension; newextension is the row's possibly renamed
// extension.
TSIPEditExtension EditRecordOf(const std::string& oldextension, const LocalSipRow& row) {
    TSIPEditExtension record;
    record.oldextension = oldextension;
    record.newextension = row.sipextension;
    record.password = row.sippassword;
    record.sipserverip = row.sipserverip;
    record.usedefault = row.usedefaultserver;
    record.sipserverport = row.sipserverport;
    record.siplocalport = row.siplocalport;
    record.zoneid = row.zoneid;
    record.playconnectsoundfile = row.playconnectsoundfile;
    record.connectsoundfile = row.connectsoundfile;
    return record;
}

// The first entry of the manager's list with exactly that extension. A deleted entry keeps an
// empty extension, so an empty one names none.
std::optional<TSIPExtensionExt> FindExtension(const TSIPListExt& list,
                                              const std::string& extension) {
    if (extension.empty()) {
        return std::nullopt;
    }
    // Only the first entry with a matching extension is returned, even if others share it.
    for (const auto& entry : list.siparray) {
        if (entry.extension == extension) {
            return entry;
        }
    }
    return std::nullopt;
}

std::string ExtensionReply(const TSIPExtensionExt& entry, const std::string& zonename) {
    // Both ports are printed as decimal numbers and the play flag as the text True or False.
    return RecordReply({{"EXTENSION", entry.extension},
                        {"STATUS", entry.status},
                        {"PASSWORD", entry.password},
                        {"SIPSERVERIP", entry.sipserverip},
                        {"SIPSERVERPORT", std::to_string(entry.sipserverport)},
                        {"SIPLOCALPORT", std::to_string(entry.siplocalport)},
                        {"ZONENAME", zonename},
                        {"PLAYCONNECTSOUNDFILE", entry.playconnectsoundfile ? "True" : "False"},
                        {"CONNECTSOUNDFILE", entry.connectsoundfile}});
}

// <name first="..." second="..."></name>, values escaped.
std::string TwoAttributeElement(std::string_view name, std::string_view first,
                                std::string_view firstValue, std::string_view second,
                                std::string_view secondValue) {
    // Only the two values are escaped; the element and attribute names are written as given, so
    // callers pass fixed literals. For example, ("SIPEXT", "EXTENSION", "100", "STATUS", "x")
    // yields <SIPEXT EXTENSION="100" STATUS="x"></SIPEXT>.
    std::string element = "<";
    element.append(name).append(" ").append(first).append("=\"");
    element.append(XmlEscapeAttribute(firstValue)).append("\" ").append(second).append("=\"");
    element.append(XmlEscapeAttribute(secondValue)).append("\"></").append(name).append(">");
    return element;
}

std::string CountElement(std::size_t count) {
    return "<COUNT>" + std::to_string(count) + "</COUNT>";
}

// Only enabled entries are written and counted, so three entries with one disabled give COUNT 2.
// COUNT is prepended after the loop, so it still comes first.
std::string LocalExtensionList(const TSIPListExt& list) {
    std::string rows;
    std::size_t count = 0;
    for (const auto& entry : list.siparray) {
        if (entry.enabled) {
            rows +=
                TwoAttributeElement("SIPEXT", "EXTENSION", entry.extension, "STATUS", entry.status);
            ++count;
        }
    }
    return CountElement(count) + rows;
}

std::string AllowedExtensionList(const TSIPAllowedList& list) {
    std::string rows;
    std::size_t count = 0;
    for (const auto& entry : list.allowedarray) {
        if (entry.enabled) {
            rows +=
                TwoAttributeElement("ALLOWEDEXT", "EXTENSION", entry.extension, "ENABLED", "True");
            ++count;
        }
    }
    return CountElement(count) + rows;
}

// The reply for an allowed extension that does not fit its column; nothing when it fits.
std::optional<std::string> TooLongAllowedExtension(const std::string& extension) {
    const auto tooLong = TooLongValue("allowedextensions", {{"sipextension", extension}});
    if (!tooLong) {
        return std::nullopt;
    }
    return StatusError(kExtensionCode, *tooLong);
}

// What a change of the SIP tables answers, and whether it reached the database.
struct ChangeOutcome {
    std::string reply;
    // Decides both whether the transaction commits and whether the manager is told.
    bool stored = false;
};

ChangeOutcome Refused(std::string reply) {
    return {std::move(reply), false};
}
// Answers OK but commits nothing and tells no one.
ChangeOutcome Unchanged() {
    return {std::string(kStatusOk), false};
}
ChangeOutcome Stored() {
    return {std::string(kStatusOk), true};
}

// Runs change in one transaction with its checks and returns its reply. The manager hears of
// it (tell) only once it is stored: a change the database refuses is never handed on.
template <typename Change, typename Tell>
std::string StoreThenTell(TThreadDB& db, Change change, Tell tell) {
    // Set only after Commit returns, so if Commit throws, tell is skipped.
    bool stored = false;
    std::string reply = ReplyOfDatabaseWork(SaveFailure(), [&] {
        // The existence checks and the write run in the same transaction, so each check sees the
        // state the write changes. A refused or unchanged outcome never reaches Commit.
        DbTransaction transaction(db);
        ChangeOutcome outcome = change();
        if (outcome.stored) {
            transaction.Commit();
            stored = true;
        }
        return outcome.reply;
    });
    // tell runs outside ReplyOfDatabaseWork, after the transaction object has gone out of scope.
    if (stored) {
        tell();
    }
    return reply;
}

int NextLocalPort(TThreadDB& db) {
    try {
        // One past the highest stored local port: 5095 gives 5096, and a table with no ports gives
        // 0 + 1 = 1.
        return LocalSipTable(db).HighestLocalPort().value_or(0) + 1;
    } catch (const DbError&) {
        return kFirstLocalPort;
    }
}

}  // namespace

void ListLocalSIPExtensions(const QxRequest&, std::string& replyBody, SipExtensionOperations& sip) {
    // Comes from the manager's list rather than the table, so it carries the registration status.
    replyBody = LocalExtensionList(sip.GetSIPList());
}

void GetLocalSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                          SipExtensionOperations& sip) {
    // Searches the full list, not the one used for LIST. An empty or unknown extension is answered
    // with -2071.
    const auto entry = FindExtension(sip.GetFullSIPList(), request.Parameter(0));
    if (!entry) {
        replyBody = StatusError(-2071, "Extension not found.");
        return;
    }
    replyBody = ReplyOfDatabaseWork(ReadFailure("SIP extension"), [&] {
        // A group deleted since the extension was stored makes the reply -1204 instead of an empty
        // zone name.
        const auto zonename = GroupNameOf(db, entry->zoneid);
        if (!zonename) {
            return ZoneNotFound();
        }
        return ExtensionReply(*entry, *zonename);
    });
}

void AddLocalSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                          SipExtensionOperations& sip) {
    replyBody.clear();
    // Checked before anything is read or stored.
    if (request.ChildCount() < 3) {
        replyBody = StatusError(-1563, "Zone name parameter not provided");
        return;
    }
    // Declared outside both lambdas because tell reads the row that change filled in.
    LocalSipRow row;
    replyBody = StoreThenTell(
        db,
        [&] {
            // The group is looked up and referred to as one change.
            const auto zoneid = GroupIdOf(db, request.Parameter(kAddLayout.zonename));
            // The zone is resolved before the other parameters, so an unknown zone is reported as
            // -1204 even when a port is also invalid.
            if (!zoneid) {
                return Refused(ZoneNotFound());
            }
            row.zoneid = *zoneid;
            // For ADD, the parameters are checked inside the transaction, after the group lookup.
            if (auto refused = ReadLocalExtension(request, kAddLayout, row)) {
                return Refused(*refused);
            }
            LogCommand("Adding Local SIP Extension: " + row.sipextension);
            LocalSipTable table(db);
            // Checked against the table, not the manager's list; a duplicate is answered with
            // -1561.
            if (table.Exists(row.sipextension)) {
                return Refused(ExtensionExists());
            }
            table.Insert(row);
            return Stored();
        },
        [&] { sip.AddSIPExtension(AddRecordOf(row)); });
}

void EditLocalSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                           SipExtensionOperations& sip) {
    replyBody.clear();
    // Unlike ADD, EDIT checks its parameters before opening the transaction; only the zone is
    // resolved inside it.
    const std::string oldextension = request.Parameter(0);
    LocalSipRow row;
    if (auto refused = ReadLocalExtension(request, kEditLayout, row)) {
        replyBody = *refused;
        return;
    }
    replyBody = StoreThenTell(
        db,
        [&] {
            const auto zoneid = GroupIdOf(db, request.Parameter(kEditLayout.zonename));
            if (!zoneid) {
                return Refused(ZoneNotFound());
            }
            row.zoneid = *zoneid;
            LogCommand("Updating Local SIP Extension: " + row.sipextension);
            LocalSipTable table(db);
            // Keeping the same extension passes this check; only renaming onto a different
            // existing extension is refused.
            if (row.sipextension != oldextension && table.Exists(row.sipextension)) {
                return Refused(ExtensionExists());
            }
            // No such extension: nothing changes, and the manager has nothing to hear.
            if (!table.Exists(oldextension)) {
                return Unchanged();
            }
            // The manager is told with the same row that was written, zoneid included.
            table.Update(oldextension, row);
            return Stored();
        },
        [&] { sip.EditSIPExtension(EditRecordOf(oldextension, row)); });
}

void DeleteLocalSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                             SipExtensionOperations& sip) {
    const std::string extension = request.Parameter(0);
    replyBody = StoreThenTell(
        db,
        [&] {
            // Always reported as stored unless Remove throws, so deleting an unknown extension
            // still answers OK and tells the manager.
            LocalSipTable(db).Remove(extension);
            return Stored();
        },
        [&] { sip.DeleteSIPExtension(extension); });
}

void GetNextAvailableLocalSIPPort(const QxRequest&, std::string& replyBody, TThreadDB& db) {
    ReplyBuilder reply;
    // The port is sent as the SIPLOCALPORT attribute of a NOTIFICATION element.
    reply.AddElement("NOTIFICATION", {{"SIPLOCALPORT", std::to_string(NextLocalPort(db))}});
    replyBody = reply.Body();
}

void ListAllowedSIPExtensions(const QxRequest&, std::string& replyBody,
                              SipExtensionOperations& sip) {
    // Taken from the manager's allowed list; only enabled entries appear.
    replyBody = AllowedExtensionList(sip.GetAllowedSIPList());
}

void AddAllowedSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                            SipExtensionOperations& sip) {
    replyBody.clear();
    const std::string extension = request.Parameter(0);
    // The length is checked before any database work.
    if (auto tooLong = TooLongAllowedExtension(extension)) {
        replyBody = *tooLong;
        return;
    }
    replyBody = StoreThenTell(
        db,
        [&] {
            AllowedExtensionTable table(db);
            if (table.Exists(extension)) {
                return Refused(ExtensionExists());
            }
            table.Insert(extension);
            return Stored();
        },
        [&] { sip.AddAllowedExtension(extension); });
}

void EditAllowedSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                             SipExtensionOperations& sip) {
    replyBody.clear();
    const std::string oldextension = request.Parameter(0);
    const std::string newextension = request.Parameter(1);
    if (auto tooLong = TooLongAllowedExtension(newextension)) {
        replyBody = *tooLong;
        return;
    }
    replyBody = StoreThenTell(
        db,
        [&] {
            AllowedExtensionTable table(db);
            // Also when the extension stays the same.
            if (table.Exists(newextension)) {
                return Refused(ExtensionExists());
            }
            // An unknown old extension answers OK with no change and no call to the manager.
            if (!table.Exists(oldextension)) {
                return Unchanged();
            }
            table.Rename(oldextension, newextension);
            return Stored();
        },
        [&] { sip.EditAllowedExtension(oldextension, newextension); });
}

void DeleteAllowedSIPExtension(const QxRequest& request, std::string& replyBody, TThreadDB& db,
                               SipExtensionOperations& sip) {
    const std::string extension = request.Parameter(0);
    replyBody = StoreThenTell(
        db,
        [&] {
            // As with local extensions, this is reported as stored even when no row matched.
            AllowedExtensionTable(db).Remove(extension);
            return Stored();
        },
        [&] { sip.DeleteAllowedExtension(extension); });
}

void SIPSetOptions(const QxRequest& request, std::string& replyBody, SettingsStore& settings,
                   SipExtensionOperations& sip) {
    LogCommand("Setting SIP options");
    replyBody.clear();
    const std::string serverip = request.Parameter(0);
    // Read before the port is checked, so it can still be applied when the port turns out to be
    // invalid.
    const auto allowAll = BooleanParameter(request, 2);
    const auto port = IntegerParameterIn(request, 1, IsServerPort);
    if (!port) {
        // The option takes effect even so; it is never written to the file.
        if (allowAll) {
            settings.Update([&](Settings& next) { next.sipAllowAllExt = *allowAll; });
        }
        replyBody = StatusError(-2003, "WARNING: Invalid server port");
        return;
    }
    bool serverChanged = false;
    // serverChanged is computed inside Update against the previous values, before they are
    // overwritten. Keeping the same address while changing the port from 5060 to 5061 gives true
    // and a restart.
    settings.Update([&](Settings& next) {
        if (allowAll) {
            next.sipAllowAllExt = *allowAll;
        }
        serverChanged = serverip != next.sipServerIp || *port != next.sipServerPort;
        next.sipServerIp = serverip;
        next.sipServerPort = *port;
    });
    if (serverChanged) {
        // The agents register with the server they were started with.
        sip.Restart();
    }
    WriteLog("Device Manager - SIP settings updated");
    WriteLog("Device Manager - SIP server: " + serverip);
    WriteLog("Device Manager - SIP server port: " + std::to_string(*port));
    // The reply is OK whether or not a restart happened.
    replyBody = kStatusOk;
}

void SetSIPAdvancedSettings(const QxRequest& request, std::string& replyBody,
                            SettingsStore& settings) {
    // Checked in the order pre-delay, post-delay, packet size. The first failure gives -3201,
    // -3202 or -3203 respectively, and nothing is saved unless all three pass.
    const auto preDelay = IntegerParameterIn(request, 0, IsSipDelay);
    if (!preDelay) {
        replyBody = StatusError(-3201, kInvalidDelay);
        return;
    }
    const auto postDelay = IntegerParameterIn(request, 1, IsSipDelay);
    if (!postDelay) {
        replyBody = StatusError(-3202, kInvalidDelay);
        return;
    }
    const auto packetSize = IntegerParameterIn(request, 2, IsSipPacketSize);
    if (!packetSize) {
        replyBody = StatusError(-3203, kInvalidPacketSize);
        return;
    }
    // The settings take effect only together with being saved, so these are saved at once.
    settings.Update([&](Settings& next) {
        next.sipPreDelay = *preDelay;
        next.sipPostDelay = *postDelay;
        next.sipPacketSize = *packetSize;
    });
    WriteLog("Device Manager - SIP advanced settings updated");
    replyBody = kStatusOk;
}

void UpdateSIPAdvancedSettings(const QxRequest&, std::string& replyBody) {
    // Only logs; no setting is read or changed.
    LogCommand("Setting Advanced SIP options");
    replyBody = kStatusOk;
}

}  // namespace zentrana
