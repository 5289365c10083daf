#include "service/commands/ciscophonecommands.h"
#include "service/commands/replybuilder.h"

#include <optional>
#include <unordered_set>
#include <vector>

#include "service/commands/commandparameters.h"
#include "service/commands/commandreplies.h"
#include "service/commands/valuelimits.h"
#include "service/host/qxlogging.h"
#include "service/protocol/envelope.h"
#include "service/storage/ciscophonetable.h"
#include "service/storage/ciscophonezonetable.h"
#include "service/storage/dbtransaction.h"

namespace zentrana {

namespace {

constexpr const char* kSameName = "Phone with the same name already exists";
constexpr const char* kSameAddress = "Phone with the same IP address already exists";
// The other phone went away between the refused change and the look-up.
constexpr const char* kSameNameOrAddress = "Phone with the same name or IP address already exists";

// Children of a SELECTAXLPHONES request before the first ticked phone.
constexpr std::size_t kFirstTickedChild = 3;
// Device name, description and address.
constexpr std::size_t kTickedPhoneAttributes = 3;

std::string ClashMessage(PhoneClash clash) {
    switch (clash) {
        case PhoneClash::Name:
            return kSameName;
        case PhoneClash::Address:
            return kSameAddress;
        case PhoneClash::None:
            break;
    }
    return kSameNameOrAddress;
}

// The reply that refuses a phone whose name or address another phone than `self` has already;
// nothing when neither is taken.
std::optional<std::string> ClashingPhone(CiscoPhoneTable& table, const std::string& phonename,
                                         const std::string& phoneip,
                                         std::optional<int> self = std::nullopt) {
    const PhoneClash clash = table.FindClash(phonename, phoneip, self);
    if (clash == PhoneClash::None) {
        return std::nullopt;
    }
    return StatusError(-1572, ClashMessage(clash));
}

// The phones that discovery found last; empty when there is no discovery thread.
TCiscoAXLPhoneList CurrentDiscoveryList(const DiscoveryHolder& holder) {
    const auto discovery = holder.Current();
    if (!discovery) {
        return {};
    }
    try {
        return discovery->GetCurrentPhoneList();
    } catch (const std::exception& error) {
        WriteLog(std::string("Error retrieving phone list: ") + error.what());
        return {};
    }
}

// The reply is built as text; values from CUCM may hold any character, so they are escaped.
void AppendDiscoveredPhone(std::string& body, const TCiscoAXLPhoneRec& phone, bool selected) {
    body += "<CISCOPHONE NAME=\"" + XmlEscapeAttribute(phone.name) + "\" DESCRIPTION=\"" +
            XmlEscapeAttribute(phone.description) + "\" IPADDRESS=\"" +
            XmlEscapeAttribute(phone.ipaddress) + "\" SELECTED=\"" + (selected ? "True" : "False") +
            "\"></CISCOPHONE>";
}

// Room for every element in one allocation: the reply of a large installation is megabytes.
std::size_t ReplySizeEstimate(const TCiscoAXLPhoneList& phones) {
    constexpr std::size_t kElementText = 96;  // names, quotes and a little escaping
    std::size_t size = 0;
    for (const auto& phone : phones) {
        size +=
            kElementText + phone.name.size() + phone.description.size() + phone.ipaddress.size();
    }
    return size;
}

// The ticked phones, read in one walk over the elements after the parameters. A count beyond
// the elements sent ends the command with no change.
std::vector<SelectedPhoneRecord> ReadTickedPhones(const QxRequest& request, int count) {
    std::vector<SelectedPhoneRecord> ticked;
    for (auto& values : ReadElements(request, kFirstTickedChild, static_cast<std::size_t>(count),
                                     kTickedPhoneAttributes)) {
        ticked.push_back({std::move(values[0]), std::move(values[1]), std::move(values[2])});
    }
    return ticked;
}

// The reply for a ticked phone whose values do not fit the columns they are stored in.
std::optional<std::string> TooLongTickedPhone(const SelectedPhoneRecord& phone) {
    const auto tooLong = TooLongValue("ciscophone", {{"phonename", phone.axlphonedesc},
                                                     {"phoneip", phone.axlipaddress},
                                                     {"axlphonename", phone.axlphonename},
                                                     {"axlphonedesc", phone.axlphonedesc},
                                                     {"axlipaddress", phone.axlipaddress}});
    if (!tooLong) {
        return std::nullopt;
    }
    return StatusError(-1572, *tooLong);
}

// Nothing when the phone was stored; the reply that refuses it when it collides with another
// phone. SQLite undoes the refused insert alone, and the transaction it runs in goes on.
std::optional<std::string> AddUnlessClashing(CiscoPhoneTable& table,
                                             const SelectedPhoneRecord& phone) {
    try {
        table.AddSelected(phone);
        return std::nullopt;
    } catch (const DbError& error) {
        if (!error.IsConstraint()) {
            throw;
        }
    }
    return ClashingPhone(table, phone.axlphonedesc, phone.axlipaddress)
        .value_or(StatusError(-1572, kSameNameOrAddress));
}

// Takes over every ticked phone that is not stored yet. A phone that is refused (it collides
// with another phone, or a value is too long) is left out and the others go on; returns the
// reply of the first refusal, empty when there was none.
std::string AddTickedPhones(TThreadDB& db, const std::vector<SelectedPhoneRecord>& ticked,
                            const std::vector<SelectedPhoneRow>& storedPhones) {
    CiscoPhoneTable table(db);
    std::unordered_set<std::string> stored;
    for (const auto& phone : storedPhones) {
        stored.insert(phone.axlphonename);
    }
    std::string refusal;
    for (const auto& phone : ticked) {
        if (!stored.insert(phone.axlphonename).second) {
            continue;  // taken over before (or ticked twice): kept as it is
        }
        std::optional<std::string> refused = TooLongTickedPhone(phone);
        if (!refused) {
            refused = AddUnlessClashing(table, phone);
        }
        if (refused && refusal.empty()) {
            refusal = *refused;
        }
    }
    return refusal;
}

// Drops every stored phone taken over from discovery that is no longer ticked, with its group
// memberships.
void RemoveUntickedPhones(TThreadDB& db, const std::vector<SelectedPhoneRecord>& ticked,
                          const std::vector<SelectedPhoneRow>& storedPhones) {
    std::unordered_set<std::string> keep;
    for (const auto& phone : ticked) {
        keep.insert(phone.axlphonename);
    }
    std::vector<int> unticked;
    for (const auto& phone : storedPhones) {
        if (keep.count(phone.axlphonename) == 0) {
            unticked.push_back(phone.ciscophoneid);
        }
    }
    if (!unticked.empty()) {
        CiscoPhoneZoneTable(db).RemovePhones(unticked);
        CiscoPhoneTable(db).RemoveAll(unticked);
    }
}

// Name, extension, address, user, password and volume, from parameter first on; the reply that
// refuses them when the volume is no volume or a text does not fit its column.
std::optional<std::string> ReadPhone(const QxRequest& request, std::size_t first,
                                     CiscoPhoneRecord& phone) {
    phone.phonename = request.Parameter(first);
    phone.phoneextension = request.Parameter(first + 1);
    phone.phoneip = request.Parameter(first + 2);
    phone.phoneuser = request.Parameter(first + 3);
    phone.phonepassword = request.Parameter(first + 4);
    const auto volume = IntegerParameterIn(request, first + 5, IsPhoneVolume);
    if (!volume) {
        return StatusError(-1572, "Invalid volume level");
    }
    phone.phonevolume = *volume;
    const auto tooLong = TooLongValue("ciscophone", {{"phonename", phone.phonename},
                                                     {"phoneextension", phone.phoneextension},
                                                     {"phoneip", phone.phoneip},
                                                     {"phoneuser", phone.phoneuser},
                                                     {"phonepassword", phone.phonepassword}});
    if (tooLong) {
        return StatusError(-1572, *tooLong);
    }
    return std::nullopt;
}

}  // namespace

void AddCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    CiscoPhoneRecord phone;
    if (auto refused = ReadPhone(request, 0, phone)) {
        replyBody = *refused;
        return;
    }
    replyBody = ReplyOfDatabaseWork(SaveFailure(kSameNameOrAddress), [&] {
        CiscoPhoneTable table(db);
        // The extension is not unique in the table (phones taken over all have "AXL"): the
        // checks and the insert run as one, so two consoles adding the same extension cannot
        // both succeed.
        DbTransaction transaction(db);
        if (table.ExtensionExists(phone.phoneextension)) {
            return StatusError(-1572, "Phone with the same extension already exists");
        }
        if (auto clash = ClashingPhone(table, phone.phonename, phone.phoneip)) {
            return *clash;
        }
        table.Add(phone);
        transaction.Commit();
        return std::string();
    });
}

void EditCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const std::string oldname = request.Parameter(0);
    CiscoPhoneRecord phone;
    if (auto refused = ReadPhone(request, 1, phone)) {
        replyBody = *refused;
        return;
    }
    replyBody = ReplyOfDatabaseWork(SaveFailure(kSameNameOrAddress), [&] {
        CiscoPhoneTable table(db);
        DbTransaction transaction(db);
        if (phone.phonename != oldname && table.NameExists(phone.phonename)) {
            return StatusError(-1572, kSameName);
        }
        const auto id = table.FindId(oldname);
        if (!id) {
            return std::string();
        }
        if (auto clash = ClashingPhone(table, phone.phonename, phone.phoneip, id)) {
            return *clash;
        }
        table.Update(*id, phone);
        transaction.Commit();
        return std::string();
    });
}

void RemoveCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    replyBody = ReplyOfDatabaseWork(SaveFailure(), [&] {
        // The phone and its memberships go together or not at all.
        DbTransaction transaction(db);
        const auto id = CiscoPhoneTable(db).FindId(request.Parameter(0));
        if (!id) {
            return std::string();
        }
        CiscoPhoneZoneTable(db).RemovePhone(*id);
        CiscoPhoneTable(db).Remove(*id);
        transaction.Commit();
        return std::string();
    });
}

void ListCiscoPhones(const QxRequest&, std::string& replyBody, TThreadDB& db) {
    replyBody = ReplyOfDatabaseWork(ReadFailure("Cisco phones"), [&] {
        ListReply reply;
        CiscoPhoneTable(db).List([&](const CiscoPhoneRecord& phone) {
            reply.Add({{"NAME", phone.phonename},
                       {"EXTENSION", phone.phoneextension},
                       {"IPADDRESS", phone.phoneip}});
        });
        return reply.Body();
    });
}

void GetCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    replyBody = ReplyOfDatabaseWork(ReadFailure("Cisco phone"), [&] {
        const auto phone = CiscoPhoneTable(db).FindByName(request.Parameter(0));
        if (!phone) {
            return NoRecordReply();
        }
        return RecordReply({{"PHONEEXTENSION", phone->phoneextension},
                            {"PHONEIP", phone->phoneip},
                            {"PHONEUSER", phone->phoneuser},
                            {"PHONEPASSWORD", phone->phonepassword},
                            {"PHONEVOLUME", std::to_string(phone->phonevolume)}});
    });
}

void ListAXLPhones(const QxRequest&, std::string& replyBody, TThreadDB& db,
                   const DiscoveryHolder& discovery) {
    const TCiscoAXLPhoneList discovered = CurrentDiscoveryList(discovery);
    replyBody = ReplyOfDatabaseWork(ReadFailure("Cisco phones"), [&] {
        const std::vector<std::string> storedNames = CiscoPhoneTable(db).ListSelectedNames();
        const std::unordered_set<std::string> selected(storedNames.begin(), storedNames.end());
        std::string body = "<COUNT>" + std::to_string(discovered.size()) + "</COUNT>";
        body.reserve(body.size() + ReplySizeEstimate(discovered));
        for (const auto& phone : discovered) {
            AppendDiscoveredPhone(body, phone, selected.count(phone.name) > 0);
        }
        return body;
    });
}

void SelectAXLPhones(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const auto count = IntegerParameter(request, 0);
    // A negative count would read no phone and so drop every phone taken over before.
    if (!count || *count < 0) {
        replyBody = StatusError(-2011, "WARNING: Invalid phone count");
        return;
    }
    const std::vector<SelectedPhoneRecord> ticked = ReadTickedPhones(request, *count);
    replyBody = ReplyOfDatabaseWork(SaveFailure(), [&] {
        // One transaction for the whole selection: one flush to disk however many phones, and a
        // failure leaves the phones as they were.
        DbTransaction transaction(db);
        const std::vector<SelectedPhoneRow> stored = CiscoPhoneTable(db).ListSelected();
        const std::string refusal = AddTickedPhones(db, ticked, stored);
        RemoveUntickedPhones(db, ticked, stored);
        transaction.Commit();
        // A refused phone is reported; the others are taken over all the same.
        return refusal.empty() ? std::string(kStatusOk) : refusal;
    });
}

}  // namespace zentrana
