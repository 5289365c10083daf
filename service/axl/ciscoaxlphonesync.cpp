#include "service/axl/ciscoaxlphonesync.h"

#include <algorithm>

#include "service/storage/ciscophonetable.h"

namespace zentrana {

namespace {

const TCiscoAXLPhoneRec* FindDevice(const TCiscoAXLPhoneList& devices, const std::string& name) {
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&name](const TCiscoAXLPhoneRec& d) { return d.name == name; });
    return found == devices.end() ? nullptr : &*found;
}

bool HasChanged(const SelectedPhoneRecord& phone, const TCiscoAXLPhoneRec& device) {
    return device.description != phone.axlphonedesc || device.ipaddress != phone.axlipaddress;
}

// True when the phone was brought up to date. A phone that the database refuses (its new name
// or address is another phone's) keeps its old values until a later pass; the failure is logged
// by the database layer.
bool UpdatePhone(CiscoPhoneTable& table, const TCiscoAXLPhoneRec& device) {
    try {
        table.UpdateSelected({device.name, device.description, device.ipaddress});
        return true;
    } catch (const DbError& error) {
        if (error.IsServiceStopping()) {
            throw;
        }
        return false;
    }
}

}  // namespace

int UpdateSelectedPhones(TThreadDB& db, const TCiscoAXLPhoneList& devices,
                         const TAXLPassControl& control) {
    CiscoPhoneTable table(db);
    int updates = 0;
    try {
        for (const SelectedPhoneRecord& phone : table.ListSelectedDevices()) {
            if (control.StopRequested()) {
                break;
            }
            const TCiscoAXLPhoneRec* device = FindDevice(devices, phone.axlphonename);
            if (device != nullptr && HasChanged(phone, *device) && UpdatePhone(table, *device)) {
                ++updates;
            }
        }
    } catch (const DbError& error) {
        if (!error.IsServiceStopping()) {
            throw;
        }
    }
    return updates;
}

}  // namespace zentrana
