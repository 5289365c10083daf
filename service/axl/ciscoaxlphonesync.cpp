#include "service/axl/ciscoaxlphonesync.h"

#include <algorithm>

namespace zentrana {

namespace {

struct SelectedPhone {
    std::string axlphonename;
    std::string axlphonedesc;
    std::string axlipaddress;
};

std::vector<SelectedPhone> ReadSelectedPhones(TThreadDB& db) {
    DbQuery query(
        "select axlphonename,axlphonedesc,axlipaddress from ciscophone where axlphonename is not "
        "null and axlphonename<>:blank");
    query.SetParam("blank", std::string());
    std::vector<SelectedPhone> phones;
    if (!db.DBRunQuery(query)) {
        return phones;
    }
    for (query.First(); !query.Eof(); query.Next()) {
        phones.push_back({query.AsString("axlphonename"), query.AsString("axlphonedesc"),
                          query.AsString("axlipaddress")});
    }
    return phones;
}

const TCiscoAXLPhoneRec* FindDevice(const TCiscoAXLPhoneList& devices, const std::string& name) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&name](const TCiscoAXLPhoneRec& d) { return d.name == name; });
    return found == devices.end() ? nullptr : &*found;
}

bool HasChanged(const SelectedPhone& phone, const TCiscoAXLPhoneRec& device) {
    return device.description != phone.axlphonedesc || device.ipaddress != phone.axlipaddress;
}

DbResult UpdatePhone(TThreadDB& db, const TCiscoAXLPhoneRec& device) {
    DbQuery update(
        "update ciscophone set "
        "phonename=:phonename,phoneip=:phoneip,axlphonedesc=:axlphonedesc,axlipaddress=:"
        "axlipaddress where axlphonename=:axlphonename");
    update.SetParam("phonename", device.description);
    update.SetParam("phoneip", device.ipaddress);
    update.SetParam("axlphonedesc", device.description);
    update.SetParam("axlipaddress", device.ipaddress);
    update.SetParam("axlphonename", device.name);
    return db.DBRunCommand(update);
}

}  // namespace

int UpdateSelectedPhones(TThreadDB& db, const TCiscoAXLPhoneList& devices,
                         const TAXLPassControl& control) {
    int updates = 0;
    for (const SelectedPhone& phone : ReadSelectedPhones(db)) {
        if (control.StopRequested()) {
            break;
        }
        const TCiscoAXLPhoneRec* device = FindDevice(devices, phone.axlphonename);
        if (device != nullptr && HasChanged(phone, *device) &&
            UpdatePhone(db, *device) != DbResult::NotRun) {
            ++updates;
        }
    }
    return updates;
}

}  // namespace zentrana
