#include "service/commands/ciscophonecommands.h"

#include <optional>
#include <pugixml.hpp>
#include <unordered_set>
#include <vector>

#include "service/axl/ciscoaxlthread.h"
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

void SetAttribute(pugi::xml_node element, const char* name, const std::string& value) {
    element.append_attribute(name).set_value(value.c_str());
}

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

// The reply to a change of phone; when a unique constraint refused it, says which value of
// another phone it collides with.
std::string ReplyForPhoneChange(DbResult result, CiscoPhoneTable& table,
                                const std::string& phonename, const std::string& phoneip,
                                std::optional<int> self = std::nullopt) {
    if (result != DbResult::ConstraintViolation) {
        return ReplyForChange(result, kSameNameOrAddress);
    }
    return ReplyForChange(result, ClashMessage(table.FindClash(phonename, phoneip, self)));
}

std::string SavedOrError(DbResult result) {
    return result == DbResult::Ok ? std::string() : DatabaseSaveError();
}

// The phones that discovery found last; empty when there is no discovery thread.
TCiscoAXLPhoneList CurrentDiscoveryList() {
    const auto discovery = ServiceAXLThread();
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

// Takes over every ticked phone that is not stored yet. A phone that is refused (it collides
// with another phone, or a value is too long) leaves its reply in refusal, the first one only,
// and the others go on; any other failure ends it.
DbResult AddTickedPhones(TThreadDB& db, const std::vector<SelectedPhoneRecord>& ticked,
                         const std::vector<SelectedPhoneRow>& storedPhones, std::string& refusal) {
    CiscoPhoneTable table(db);
    std::unordered_set<std::string> stored;
    for (const auto& phone : storedPhones) {
        stored.insert(phone.axlphonename);
    }
    for (const auto& phone : ticked) {
        if (!stored.insert(phone.axlphonename).second) {
            continue;  // taken over before (or ticked twice): kept as it is
        }
        std::optional<std::string> refused = TooLongTickedPhone(phone);
        if (!refused) {
            const DbResult result = table.AddSelected(phone);
            if (result == DbResult::Ok) {
                continue;
            }
            if (result != DbResult::ConstraintViolation) {
                return result;
            }
            refused = ReplyForPhoneChange(result, table, phone.axlphonedesc, phone.axlipaddress);
        }
        if (refusal.empty()) {
            refusal = *refused;
        }
    }
    return DbResult::Ok;
}

// Drops every stored phone taken over from discovery that is no longer ticked, with its group
// memberships.
DbResult RemoveUntickedPhones(TThreadDB& db, const std::vector<SelectedPhoneRecord>& ticked,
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
    if (unticked.empty()) {
        return DbResult::Ok;
    }
    const DbResult memberships = CiscoPhoneZoneTable(db).RemovePhones(unticked);
    return memberships == DbResult::Ok ? CiscoPhoneTable(db).RemoveAll(unticked) : memberships;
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
    CiscoPhoneTable table(db);
    // The extension is not unique in the table (phones taken over all have "AXL"): the check
    // and the insert run as one, so two consoles adding the same extension cannot both succeed.
    DbTransaction transaction(db);
    if (!transaction.IsOpen()) {
        replyBody = DatabaseSaveError();
        return;
    }
    if (table.ExtensionExists(phone.phoneextension)) {
        replyBody = StatusError(-1572, "Phone with the same extension already exists");
        return;
    }
    const DbResult result = CommitWhenStored(transaction, table.Add(phone));
    replyBody = ReplyForPhoneChange(result, table, phone.phonename, phone.phoneip);
}

void EditCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const std::string oldname = request.Parameter(0);
    CiscoPhoneRecord phone;
    if (auto refused = ReadPhone(request, 1, phone)) {
        replyBody = *refused;
        return;
    }
    CiscoPhoneTable table(db);
    DbTransaction transaction(db);
    if (!transaction.IsOpen()) {
        replyBody = DatabaseSaveError();
        return;
    }
    if (phone.phonename != oldname && table.NameExists(phone.phonename)) {
        replyBody = StatusError(-1572, kSameName);
        return;
    }
    std::optional<int> id;
    if (!table.FindId(oldname, id)) {
        replyBody = DatabaseSaveError();
        return;
    }
    if (!id) {
        return;
    }
    const DbResult result = CommitWhenStored(transaction, table.Update(*id, phone));
    replyBody = ReplyForPhoneChange(result, table, phone.phonename, phone.phoneip, id);
}

void RemoveCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    // The phone and its memberships go together or not at all.
    DbTransaction transaction(db);
    if (!transaction.IsOpen()) {
        replyBody = DatabaseSaveError();
        return;
    }
    std::optional<int> id;
    if (!CiscoPhoneTable(db).FindId(request.Parameter(0), id)) {
        replyBody = DatabaseSaveError();
        return;
    }
    if (!id) {
        return;
    }
    DbResult result = CiscoPhoneZoneTable(db).RemovePhone(*id);
    if (result == DbResult::Ok) {
        result = CiscoPhoneTable(db).Remove(*id);
    }
    replyBody = SavedOrError(CommitWhenStored(transaction, result));
}

void ListCiscoPhones(const QxRequest&, std::string& replyBody, TThreadDB& db) {
    pugi::xml_document document;
    pugi::xml_node response = document.append_child("RESPONSE");
    pugi::xml_node count = response.append_child("COUNT");
    unsigned long long phones = 0;
    const bool listed = CiscoPhoneTable(db).List([&](const CiscoPhoneRecord& phone) {
        pugi::xml_node client = response.append_child("CLIENT");
        SetAttribute(client, "NAME", phone.phonename);
        SetAttribute(client, "EXTENSION", phone.phoneextension);
        SetAttribute(client, "IPADDRESS", phone.phoneip);
        ++phones;
    });
    if (!listed) {
        replyBody = StatusError(-2009, "Database error getting Cisco phones. See logs.");
        return;
    }
    count.text().set(phones);
    replyBody = ResponseContent(document);
}

void GetCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    std::optional<CiscoPhoneRecord> phone;
    if (!CiscoPhoneTable(db).FindByName(request.Parameter(0), phone)) {
        replyBody = StatusError(-2009, "Database error getting Cisco phone. See logs.");
        return;
    }
    pugi::xml_document document;
    pugi::xml_node response = document.append_child("RESPONSE");
    if (phone) {
        pugi::xml_node client = response.append_child("CLIENT");
        SetAttribute(client, "PHONEEXTENSION", phone->phoneextension);
        SetAttribute(client, "PHONEIP", phone->phoneip);
        SetAttribute(client, "PHONEUSER", phone->phoneuser);
        SetAttribute(client, "PHONEPASSWORD", phone->phonepassword);
        SetAttribute(client, "PHONEVOLUME", std::to_string(phone->phonevolume));
    }
    replyBody = ResponseContent(document);
}

void ListAXLPhones(const QxRequest&, std::string& replyBody, TThreadDB& db) {
    const TCiscoAXLPhoneList discovered = CurrentDiscoveryList();
    std::vector<std::string> storedNames;
    CiscoPhoneTable(db).ListSelectedNames(storedNames);  // a failed read marks nothing selected
    const std::unordered_set<std::string> selected(storedNames.begin(), storedNames.end());

    std::string body = "<COUNT>" + std::to_string(discovered.size()) + "</COUNT>";
    body.reserve(body.size() + ReplySizeEstimate(discovered));
    for (const auto& phone : discovered) {
        AppendDiscoveredPhone(body, phone, selected.count(phone.name) > 0);
    }
    replyBody = std::move(body);
}

void SelectAXLPhones(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    replyBody = kStatusOk;
    const auto count = IntegerParameter(request, 0);
    // A negative count would read no phone and so drop every phone taken over before.
    if (!count || *count < 0) {
        replyBody = StatusError(-2011, "WARNING: Invalid phone count");
        return;
    }
    const std::vector<SelectedPhoneRecord> ticked = ReadTickedPhones(request, *count);
    // One transaction for the whole selection: one flush to disk however many phones, and a
    // failure leaves the phones as they were.
    DbTransaction transaction(db);
    std::vector<SelectedPhoneRow> stored;
    if (!transaction.IsOpen() || !CiscoPhoneTable(db).ListSelected(stored)) {
        replyBody = DatabaseSaveError();
        return;
    }
    std::string refusal;
    DbResult result = AddTickedPhones(db, ticked, stored, refusal);
    if (result == DbResult::Ok) {
        result = RemoveUntickedPhones(db, ticked, stored);
    }
    if (CommitWhenStored(transaction, result) != DbResult::Ok) {
        replyBody = DatabaseSaveError();
        return;
    }
    // A refused phone is reported; the others are taken over all the same.
    if (!refusal.empty()) {
        replyBody = refusal;
    }
}

}  // namespace zentrana
