#include "service/commands/ciscophonecommands.h"

#include <optional>
#include <pugixml.hpp>
#include <unordered_set>
#include <vector>

#include "service/appserver/envelope.h"
#include "service/axl/ciscoaxlthread.h"
#include "service/commands/commandparameters.h"
#include "service/commands/commandreplies.h"
#include "service/host/qxlogging.h"
#include "service/storage/ciscophonetable.h"
#include "service/storage/ciscophonezonetable.h"

namespace zentrana {

namespace {

constexpr const char* kSameName = "Phone with the same name already exists";
constexpr const char* kSameAddress = "Phone with the same IP address already exists";
// The other phone went away between the refused change and the look-up.
constexpr const char* kSameNameOrAddress = "Phone with the same name or IP address already exists";

// Children of a SELECTAXLPHONES request before the first ticked phone.
constexpr std::size_t kFirstTickedChild = 3;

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

std::vector<SelectedPhoneRecord> ReadTickedPhones(const QxRequest& request, int count) {
    std::vector<SelectedPhoneRecord> ticked;
    for (int i = 0; i < count; ++i) {
        const std::size_t child = kFirstTickedChild + static_cast<std::size_t>(i);
        ticked.push_back({request.Attribute(child, 0), request.Attribute(child, 1),
                          request.Attribute(child, 2)});
    }
    return ticked;
}

// Removes the phone and its group memberships; empty when both went.
std::string RemovePhoneWithMemberships(TThreadDB& db, int ciscophoneid) {
    const DbResult memberships = CiscoPhoneZoneTable(db).RemovePhone(ciscophoneid);
    if (memberships != DbResult::Ok) {
        return SavedOrError(memberships);
    }
    return SavedOrError(CiscoPhoneTable(db).Remove(ciscophoneid));
}

std::string RemoveSelectedPhone(TThreadDB& db, const std::string& axlphonename) {
    CiscoPhoneTable table(db);
    std::vector<int> ids;
    if (!table.FindSelectedIds(axlphonename, ids)) {
        return DatabaseSaveError();
    }
    for (const int id : ids) {
        const DbResult memberships = CiscoPhoneZoneTable(db).RemovePhone(id);
        if (memberships != DbResult::Ok) {
            return SavedOrError(memberships);
        }
    }
    return SavedOrError(table.RemoveSelected(axlphonename));
}

// Takes over every ticked phone that is not stored yet. Empty when all went in, else the reply
// to the first one refused.
std::string AddTickedPhones(TThreadDB& db, const std::vector<SelectedPhoneRecord>& ticked,
                            const std::vector<std::string>& storedNames) {
    CiscoPhoneTable table(db);
    std::unordered_set<std::string> stored(storedNames.begin(), storedNames.end());
    std::string failure;
    for (const auto& phone : ticked) {
        if (!stored.insert(phone.axlphonename).second) {
            continue;  // taken over before (or ticked twice): kept as it is
        }
        const std::string reply = ReplyForPhoneChange(table.AddSelected(phone), table,
                                                      phone.axlphonedesc, phone.axlipaddress);
        if (failure.empty()) {
            failure = reply;
        }
    }
    return failure;
}

// Drops every stored phone taken over from discovery that is no longer ticked.
std::string RemoveUntickedPhones(TThreadDB& db, const std::vector<SelectedPhoneRecord>& ticked,
                                 const std::vector<std::string>& storedNames) {
    std::unordered_set<std::string> keep;
    for (const auto& phone : ticked) {
        keep.insert(phone.axlphonename);
    }
    std::string failure;
    for (const auto& name : storedNames) {
        if (!keep.insert(name).second) {
            continue;  // ticked, or removed already
        }
        const std::string reply = RemoveSelectedPhone(db, name);
        if (failure.empty()) {
            failure = reply;
        }
    }
    return failure;
}

// Name, extension, address, user, password and volume, from parameter first on; nothing when
// the volume is not a number.
std::optional<CiscoPhoneRecord> PhoneFromParameters(const QxRequest& request, std::size_t first) {
    CiscoPhoneRecord phone;
    phone.phonename = request.Parameter(first);
    phone.phoneextension = request.Parameter(first + 1);
    phone.phoneip = request.Parameter(first + 2);
    phone.phoneuser = request.Parameter(first + 3);
    phone.phonepassword = request.Parameter(first + 4);
    const auto volume = IntegerParameter(request, first + 5);
    if (!volume) {
        return std::nullopt;
    }
    phone.phonevolume = *volume;
    return phone;
}

}  // namespace

void AddCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const auto read = PhoneFromParameters(request, 0);
    if (!read) {
        replyBody = StatusError(-1572, "Invalid volume level");
        return;
    }
    const CiscoPhoneRecord& phone = *read;
    CiscoPhoneTable table(db);
    if (table.ExtensionExists(phone.phoneextension)) {
        replyBody = StatusError(-1572, "Phone with the same extension already exists");
        return;
    }
    replyBody = ReplyForPhoneChange(table.Add(phone), table, phone.phonename, phone.phoneip);
}

void EditCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    const std::string oldname = request.Parameter(0);
    const auto read = PhoneFromParameters(request, 1);
    if (!read) {
        replyBody = StatusError(-1572, "Invalid volume level");
        return;
    }
    const CiscoPhoneRecord& phone = *read;
    CiscoPhoneTable table(db);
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
    replyBody =
        ReplyForPhoneChange(table.Update(*id, phone), table, phone.phonename, phone.phoneip, id);
}

void RemoveCiscoPhone(const QxRequest& request, std::string& replyBody, TThreadDB& db) {
    std::optional<int> id;
    if (!CiscoPhoneTable(db).FindId(request.Parameter(0), id)) {
        replyBody = DatabaseSaveError();
        return;
    }
    if (id) {
        replyBody = RemovePhoneWithMemberships(db, *id);
    }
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
    std::vector<std::string> storedNames;
    if (!CiscoPhoneTable(db).ListSelectedNames(storedNames)) {
        replyBody = DatabaseSaveError();
        return;
    }
    // The first refused change decides the reply; the other phones are still handled.
    std::string failure = AddTickedPhones(db, ticked, storedNames);
    const std::string removal = RemoveUntickedPhones(db, ticked, storedNames);
    if (failure.empty()) {
        failure = removal;
    }
    if (!failure.empty()) {
        replyBody = failure;
    }
}

}  // namespace zentrana
