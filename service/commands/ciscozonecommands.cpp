/*
 * Handles the paging-group commands. Add and edit read the texts straight from the parameters,
 * convert the numbers through ReadNumbers in a listed order and check the text lengths, all before
 * any database work; the first failure becomes the reply. The database steps then refuse a name
 * that is already taken, and edit and remove run their look-up and change in one transaction. The
 * read commands answer through the shared list and record replies.
 */
#include "service/commands/ciscozonecommands.h"
#include "service/commands/replybuilder.h"

#include <initializer_list>
#include <optional>
#include <string_view>

#include "service/commands/commandparameters.h"
#include "service/commands/commandreplies.h"
#include "service/commands/valuelimits.h"
#include "service/protocol/envelope.h"
#include "service/storage/ciscophonezonetable.h"
#include "service/storage/ciscozonetable.h"
#include "service/storage/dbtransaction.h"

namespace zentrana {

namespace {

constexpr std::string_view kDuplicateZone = "Zone with the same name already exists";
constexpr std::string_view kInvalidTtl = "Invalid TTL Value";
constexpr std::string_view kInvalidPort = "Invalid port value";
constexpr std::string_view kInvalidVolume = "Invalid volume level";

// A number of a group's record, where the request carries it, the values it may take and what to
// answer when it is no integer or out of range.
struct NumberField {
    std::size_t position;
    // A pointer to the member that receives the value, so that one loop in ReadNumbers can fill
    // ttl, port or volume.
    int CiscoZoneRecord::*field;
    bool (*accepted)(int);
    std::string_view invalidMessage;
};

// Converts the fields in the given order; the reply for the first that is no integer or out of
// range.
std::optional<std::string> ReadNumbers(const QxRequest& request, CiscoZoneRecord& zone,
                                       std::initializer_list<NumberField> fields) {
    // The list order decides which error is reported. Example: an add with a bad port and a bad
    // TTL answers Invalid TTL Value, because add checks the TTL first. An edit with the same two
    // faults also answers the TTL error, but a bad volume in an edit is reported ahead of both.
    for (const auto& number : fields) {
        const auto value = IntegerParameterIn(request, number.position, number.accepted);
        if (!value) {
            return StatusError(-1572, number.invalidMessage);
        }
        // Fields converted before a failure stay set, but the zone is then dropped unused.
        zone.*number.field = *value;
    }
    return std::nullopt;
}

// The reply for a group whose texts do not fit their columns; nothing when they fit.
std::optional<std::string> TooLongZone(const CiscoZoneRecord& zone) {
    const auto tooLong = TooLongValue("ciscozone", {{"zonename", zone.zonename},
                                                    {"multicastaddress", zone.multicastaddress},
                                                    {"interface", zone.interface}});
    if (!tooLong) {
        return std::nullopt;
    }
    return StatusError(-1572, *tooLong);
}

}  // namespace

void AddCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    CiscoZoneRecord zone;
    // Add parameters: name, address, port, interface, TTL, volume.
    zone.zonename = request.Parameter(0);
    zone.multicastaddress = request.Parameter(1);
    zone.interface = request.Parameter(3);
    if (auto invalid = ReadNumbers(request, zone,
                                   {{4, &CiscoZoneRecord::ttl, IsTtl, kInvalidTtl},
                                    {2, &CiscoZoneRecord::multicastport, IsPort, kInvalidPort},
                                    {5, &CiscoZoneRecord::volume, IsVolume, kInvalidVolume}})) {
        replyBody = *invalid;
        return;
    }
    if (auto tooLong = TooLongZone(zone)) {
        replyBody = *tooLong;
        return;
    }
    replyBody = ReplyOfDatabaseWork(SaveFailure(kDuplicateZone), [&] {
        CiscoZoneTable zones(db);
        // A taken name answers a refusal, and nothing is inserted.
        if (zones.NameExists(zone.zonename)) {
            return StatusError(-1572, kDuplicateZone);
        }
        zones.Insert(zone);
        return std::string();
    });
}

void EditCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    // Edit parameters shift by one: old name, new name, address, port, interface, TTL, volume.
    const std::string oldName = request.Parameter(0);
    CiscoZoneRecord zone;
    zone.zonename = request.Parameter(1);
    zone.multicastaddress = request.Parameter(2);
    zone.interface = request.Parameter(4);
    if (auto invalid = ReadNumbers(request, zone,
                                   {{6, &CiscoZoneRecord::volume, IsVolume, kInvalidVolume},
                                    {5, &CiscoZoneRecord::ttl, IsTtl, kInvalidTtl},
                                    {3, &CiscoZoneRecord::multicastport, IsPort, kInvalidPort}})) {
        replyBody = *invalid;
        return;
    }
    if (auto tooLong = TooLongZone(zone)) {
        replyBody = *tooLong;
        return;
    }
    replyBody = ReplyOfDatabaseWork(SaveFailure(kDuplicateZone), [&] {
        CiscoZoneTable zones(db);
        // The transaction spans the name check, the id look-up and the update. The refusal path
        // and the unknown-name path both return before Commit.
        DbTransaction transaction(db);
        // Keeping its own name skips the check, so a group is not refused for clashing with
        // itself.
        if (zone.zonename != oldName && zones.NameExists(zone.zonename)) {
            return StatusError(-1572, kDuplicateZone);
        }
        const auto id = zones.FindId(oldName);
        if (!id) {
            // An unknown old name returns the same empty string as a successful update, and
            // nothing is changed.
            return std::string();
        }
        zones.Update(*id, zone);
        transaction.Commit();
        return std::string();
    });
}

void RemoveCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const std::string name = request.Parameter(0);
    replyBody = ReplyOfDatabaseWork(SaveFailure(), [&] {
        CiscoZoneTable zones(db);
        // The group and its memberships go together, so that no member can join a group that is
        // going away.
        DbTransaction transaction(db);
        const auto id = zones.FindId(name);
        // An unknown name changes nothing and returns the same empty string as a removal.
        if (!id) {
            return std::string();
        }
        zones.Remove(*id);
        CiscoPhoneZoneTable(db).RemoveZone(*id);
        transaction.Commit();
        return std::string();
    });
}

void ListCiscoZones(const QxRequest&, std::string& replyBody, TThreadDB& db) {
    replyBody = ReplyOfDatabaseWork(ReadFailure("Cisco zones"), [&] {
        // The list carries name, address and port; interface, TTL and volume come only from
        // GetCiscoZone.
        const auto rows = CiscoZoneTable(db).List();
        ListReply reply;
        for (const auto& row : rows) {
            reply.Add({{"ZONENAME", row.zonename},
                       {"MULTICASTADDRESS", row.multicastaddress},
                       {"MULTICASTPORT", std::to_string(row.multicastport)}});
        }
        return reply.Body();
    });
}

void GetCiscoZone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const std::string name = request.Parameter(0);
    replyBody = ReplyOfDatabaseWork(ReadFailure("Cisco zone"), [&] {
        // The group is looked up by name; an unknown name answers NoRecordReply.
        const auto zone = CiscoZoneTable(db).Find(name);
        if (!zone) {
            return NoRecordReply();
        }
        return RecordReply({{"MULTICASTADDRESS", zone->multicastaddress},
                            {"MULTICASTPORT", std::to_string(zone->multicastport)},
                            {"INTERFACE", zone->interface},
                            {"TTL", std::to_string(zone->ttl)},
                            {"VOLUME", std::to_string(zone->volume)}});
    });
}

}  // namespace zentrana
