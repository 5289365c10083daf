/*
 * Runs the ZONEMANAGER commands. A table built once maps each command name to a handler in this
 * file, and ProcessZoneManagerCommand dispatches the request to that handler by name. Each handler
 * reads its parameters by position and does its database work inside ReplyOfDatabaseWork, passing
 * it the failure text for a read or a save; the work returns the reply body. Zone commands use
 * table zone, while paging-group commands use CiscoZoneTable, the phones and their membership
 * table. Changes that must first check for clashes run the checks and the writes in one
 * DbTransaction and commit only when every check passes.
 */
#include "service/commands/zonemanagerfunctions.h"
#include "service/commands/replybuilder.h"

#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "service/commands/commandparameters.h"
#include "service/commands/commandreplies.h"
#include "service/commands/commandtable.h"
#include "service/commands/valuelimits.h"
#include "service/host/qxlogging.h"
#include "service/protocol/envelope.h"
#include "service/storage/ciscophonetable.h"
#include "service/storage/ciscophonezonetable.h"
#include "service/storage/ciscozonetable.h"
#include "service/storage/dbtransaction.h"
#include "service/storage/notificationtable.h"
#include "service/storage/zonememberquery.h"
#include "service/storage/zonetable.h"

namespace zentrana {

namespace {

const CommandTable& Commands() {
    // Built once, on first use; a function-local static is initialised safely even when commands
    // arrive on several threads.
    static const CommandTable table{"ZONEMANAGER",
                                    {
                                        {"LISTZONES", ListZones},
                                        {"ADDZONE", AddZone},
                                        {"RENAMEZONE", RenameZone},
                                        {"GETZONE", GetZone},
                                        {"LISTCISCOGROUPS", ListCiscoGroups},
                                        {"LISTAVAILABLEPHONES", ListAvailablePhones},
                                        {"UPDATEAVAILABLEPHONES", UpdateAvailablePhones},
                                    }};
    return table;
}

constexpr std::string_view kDuplicateZone = "Zone with the same name already exists";
constexpr std::string_view kDuplicateMember = "Phone is already a member of the zone";
constexpr std::string_view kSipCodeOfZone = "SIP Code already used for another zone";
constexpr std::string_view kSipCodeOfNotification =
    "SIP Code already used for a notification event";

// Children of an UPDATEAVAILABLEPHONES request after its parameters.
constexpr std::size_t kPlayerCountChild = 3;
// The phone names start at child 4, right after the count.
constexpr std::size_t kFirstPlayerChild = 4;

// The reply for a zone whose name or SIP code does not fit its column; nothing when both fit.
std::optional<std::string> TooLongZone(const std::string& zonename, const std::string& sipcode) {
    // Checked against the sizes of table zone, in characters, before any database work; the first
    // value that is too long is answered with status -1572.
    const auto tooLong = TooLongValue("zone", {{"zonename", zonename}, {"sipcode", sipcode}});
    if (!tooLong) {
        return std::nullopt;
    }
    return StatusError(-1572, *tooLong);
}

std::string ZoneNotFound(const std::string& name) {
    return StatusError(-1107, "WARNING: Zone " + name + " not found");
}

// The count of the phones, then one element per phone.
void AddDevices(ReplyBuilder& reply, const char* countName, const char* name,
                const std::vector<std::string>& names) {
    // The count comes first, so a group with no phones still yields a count of 0 and no elements.
    reply.AddCount(countName, names.size());
    for (const auto& phone : names) {
        reply.AddElement(name, {{"PLAYERNAME", phone}});
    }
}

// Names to look up in, once per phone of a group that may be large.
std::unordered_set<std::string> NameSet(const std::vector<std::string>& names) {
    // Hash lookups make each membership test constant time on average, instead of a scan of the
    // whole list.
    return {names.begin(), names.end()};
}

std::vector<std::string> MemberNames(const std::vector<GroupMember>& members) {
    std::vector<std::string> names;
    for (const auto& member : members) {
        names.push_back(member.phonename);
    }
    return names;
}

// Phones that are no member, in the order the database returns them.
std::vector<std::string> AvailablePhones(TThreadDB& db, const std::vector<std::string>& members) {
    std::vector<std::string> available;
    const auto memberSet = NameSet(members);
    // Each name is moved into the result, since the list of all names is a temporary that this
    // loop owns.
    for (auto& name : CiscoPhoneTable(db).AllNames()) {
        if (memberSet.count(name) == 0) {
            available.push_back(std::move(name));
        }
    }
    return available;
}

// The names that the request lists after its parameters. A count that is no number counts as
// none; a count beyond the elements sent ends the command with no reply.
std::vector<std::string> RequestedPlayers(const QxRequest& request) {
    // A count of zero or below yields an empty list, which UpdateAvailablePhones then takes as
    // removing every member.
    const int count = ParseInteger(request.Attribute(kPlayerCountChild, 0)).value_or(0);
    std::vector<std::string> names;
    if (count > 0) {
        for (auto& values :
             ReadElements(request, kFirstPlayerChild, static_cast<std::size_t>(count), 1)) {
            names.push_back(std::move(values[0]));
        }
    }
    return names;
}

// Removes, by phone id, each current member of the group whose name the list does not hold; an
// empty list removes them all.
void RemoveUnlisted(TThreadDB& db, int zoneid, const std::vector<std::string>& names) {
    const auto listed = NameSet(names);
    CiscoPhoneZoneTable membership(db);
    for (const auto& member : ZoneMemberQuery(db).Members(zoneid)) {
        if (listed.count(member.phonename) == 0) {
            membership.RemoveMember(zoneid, member.ciscophoneid);
        }
    }
}

// Names that match no phone are skipped: there is nothing they could refer to.
void AddListed(TThreadDB& db, int zoneid, const std::vector<std::string>& names) {
    // Read once before adding and after RemoveUnlisted has run, so it holds only the listed
    // members that remain.
    const auto members = NameSet(MemberNames(ZoneMemberQuery(db).Members(zoneid)));
    CiscoPhoneTable phones(db);
    CiscoPhoneZoneTable membership(db);
    for (const auto& name : names) {
        const auto phoneid = phones.FindId(name);
        // A listed name that is already a member is left as it is.
        if (phoneid && members.count(name) == 0) {
            membership.AddMember(zoneid, *phoneid);
        }
    }
}

}  // namespace

std::vector<std::string> ZoneManagerCommandNames() {
    return Commands().Names();
}

void ProcessZoneManagerCommand(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    // Cleared first, so that a command that writes no reply leaves nothing behind from an earlier
    // command.
    replyBody.clear();
    Commands().Run(request.CommandName(), request, replyBody, db);
}

void ListZones(const QxRequest&, std::string& replyBody, TThreadDB& db) {
    WriteLog("ZoneManagerFunctions: Listing Zones");
    replyBody = ReplyOfDatabaseWork(ReadFailure("zones"), [&] {
        const auto zones = ZoneTable(db).List();
        ListReply reply("ZONE");
        // Enabled is sent as the word True or False, and each zone becomes one element of the ZONE
        // list.
        for (const auto& zone : zones) {
            reply.Add({{"ZONEID", std::to_string(zone.zoneid)},
                       {"ZONENAME", zone.zonename},
                       {"ENABLED", zone.enabled ? "True" : "False"},
                       {"SIPCODE", zone.sipcode}});
        }
        return reply.Body();
    });
}

void GetZone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    // The zone is looked up by the name exactly as sent; the reply carries its SIP code as the
    // SIPCODE attribute of ZONE.
    const std::string name = request.Parameter(0);
    replyBody = ReplyOfDatabaseWork(ReadFailure("zone"), [&] {
        const std::string sipcode = ZoneTable(db).SipCodeOf(name);
        ReplyBuilder reply;
        reply.AddElement("ZONE", {{"SIPCODE", sipcode}});
        return reply.Body();
    });
}

void AddZone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const std::string name = request.Parameter(0);
    const std::string sipcode = request.Parameter(1);
    WriteLog("ZoneManagerFunctions: Adding zone: " + name);
    // Lengths are checked before any database work, so a value that is too long never opens a
    // transaction.
    if (auto tooLong = TooLongZone(name, sipcode)) {
        replyBody = *tooLong;
        return;
    }
    replyBody = ReplyOfDatabaseWork(SaveFailure(kDuplicateZone), [&] {
        ZoneTable zones(db);
        // SIP codes are not unique in the table: the checks and the insert run as one.
        DbTransaction transaction(db);
        // An early return leaves without Commit, so nothing is inserted when a check fails.
        if (zones.FindId(name)) {
            WriteLog("ZoneManagerFunctions: Zone already exists");
            return StatusError(-1101, "WARNING: Zone already exists");
        }
        // An empty SIP code skips both checks, so any number of zones may have none.
        if (!sipcode.empty()) {
            // A code must be unused by every zone and by every notification event; each clash has
            // its own status, -1161 for a zone and -1162 for an event.
            if (zones.SipCodeUsed(sipcode)) {
                return StatusError(-1161, "ERROR", kSipCodeOfZone);
            }
            if (NotificationTable(db).SipCodeUsed(sipcode)) {
                return StatusError(-1162, "ERROR", kSipCodeOfNotification);
            }
        }
        zones.Insert(name, sipcode);
        transaction.Commit();
        return std::string(kStatusOk);
    });
}

void RenameZone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const std::string oldName = request.Parameter(0);
    const std::string newName = request.Parameter(1);
    const std::string sipcode = request.Parameter(2);
    WriteLog("ZoneManagerFunctions: Renaming zone " + oldName + " to " + newName);
    if (auto tooLong = TooLongZone(newName, sipcode)) {
        replyBody = *tooLong;
        return;
    }
    replyBody = ReplyOfDatabaseWork(SaveFailure(kDuplicateZone), [&] {
        ZoneTable zones(db);
        DbTransaction transaction(db);
        // Keeping the same name passes this check: renaming zone A to A with a new SIP code only
        // changes the code.
        if (newName != oldName && zones.FindId(newName)) {
            return StatusError(-1103, "WARNING: Zone already exists under new name");
        }
        // The new name is checked before the old one is found, so a name clash is reported even
        // for a zone that does not exist.
        if (!zones.FindId(oldName)) {
            return StatusError(-1102, "WARNING: Zone not found");
        }
        if (!sipcode.empty()) {
            // Given oldName, so the check can tell the zone being renamed apart from the others.
            if (zones.SipCodeUsedByOtherZone(oldName, sipcode)) {
                return StatusError(-1162, "ERROR", kSipCodeOfZone);
            }
            if (NotificationTable(db).SipCodeUsed(sipcode)) {
                return StatusError(-1162, "ERROR", kSipCodeOfNotification);
            }
        }
        zones.Rename(oldName, newName, sipcode);
        transaction.Commit();
        return std::string(kStatusOk);
    });
}

void ListCiscoGroups(const QxRequest&, std::string& replyBody, TThreadDB& db) {
    WriteLog("ZoneManagerFunctions: Listing Cisco Groups");
    replyBody = ReplyOfDatabaseWork(ReadFailure("Cisco zones"), [&] {
        // Paging groups come from CiscoZoneTable, not table zone, although the reply uses the same
        // ZONE element with ZONEID and ZONENAME.
        const auto groups = CiscoZoneTable(db).ListNames();
        ListReply reply("ZONE");
        for (const auto& group : groups) {
            reply.Add(
                {{"ZONEID", std::to_string(group.ciscozoneid)}, {"ZONENAME", group.zonename}});
        }
        return reply.Body();
    });
}

void ListAvailablePhones(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const std::string name = request.Parameter(0);
    replyBody = ReplyOfDatabaseWork(ReadFailure("zone phones"), [&] {
        // The name is that of a paging group, looked up in CiscoZoneTable; an unknown name is
        // answered with status -1107.
        const auto zoneid = CiscoZoneTable(db).FindId(name);
        if (!zoneid) {
            return ZoneNotFound(name);
        }
        const auto members = MemberNames(ZoneMemberQuery(db).Members(*zoneid));
        // Available phones are all phones minus the members: with phones P1, P2 and P3 and member
        // P2, the reply has ACTIVECOUNT 1 and AVAILABLECOUNT 2.
        const auto available = AvailablePhones(db, members);
        ReplyBuilder reply;
        AddDevices(reply, "ACTIVECOUNT", "ACTIVEDEVICE", members);
        AddDevices(reply, "AVAILABLECOUNT", "AVAILABLEDEVICE", available);
        return reply.Body();
    });
}

void UpdateAvailablePhones(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const std::string name = request.Parameter(0);
    WriteLog("ZoneManagerFunctions: Updating zone devices: " + name);
    replyBody = ReplyOfDatabaseWork(SaveFailure(kDuplicateMember), [&] {
        // The group, the phones and the members are read and changed as one: a group or a
        // phone removed meanwhile gets no membership, and two lists sent at once for one group
        // leave it with exactly one of them.
        DbTransaction transaction(db);
        const auto zoneid = CiscoZoneTable(db).FindId(name);
        if (!zoneid) {
            WriteLog("ZoneManagerFunctions: Error converting zone ID");
            return ZoneNotFound(name);
        }
        // Read only after the group has been found, so a missing group is answered before the
        // request's phone list is read.
        const std::vector<std::string> names = RequestedPlayers(request);
        // Removing before adding leaves the group with exactly the listed names that match phones:
        // members A and B with the list B and C end as B and C.
        RemoveUnlisted(db, *zoneid, names);
        AddListed(db, *zoneid, names);
        transaction.Commit();
        return std::string(kStatusOk);
    });
}

}  // namespace zentrana
