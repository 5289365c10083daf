#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana {

// A phone's own values, as a console enters them.
struct CiscoPhoneRecord {
    std::string phonename;
    std::string phoneextension;
    std::string phoneip;
    std::string phoneuser;
    std::string phonepassword;
    int phonevolume = 0;
};

// A phone taken over from the devices that discovery found on CUCM.
struct SelectedPhoneRecord {
    std::string axlphonename;  // device name in CUCM
    std::string axlphonedesc;
    std::string axlipaddress;
};

// A stored phone taken over from discovery.
struct SelectedPhoneRow {
    int ciscophoneid = 0;
    std::string axlphonename;
};

// Which unique value of another phone a change collides with.
enum class PhoneClash { None, Name, Address };

// The SQL of table ciscophone. Every method throws DbError when the database fails.
class CiscoPhoneTable {
  public:
    explicit CiscoPhoneTable(TThreadDB& db) : db_(db) {}

    // True when a phone has exactly this user name and password of its own. Phones with an
    // empty user name or password are commanded with the default credential instead, so an
    // empty user name or password never matches.
    bool UsesCredential(const std::string& user, const std::string& password);

    bool ExtensionExists(const std::string& phoneextension);
    bool NameExists(const std::string& phonename);

    // The unique value that another phone than `self` already has; the name is looked at first.
    PhoneClash FindClash(const std::string& phonename, const std::string& phoneip,
                         std::optional<int> self = std::nullopt);

    void Add(const CiscoPhoneRecord& phone);
    void Update(int ciscophoneid, const CiscoPhoneRecord& phone);
    void Remove(int ciscophoneid);

    std::optional<int> FindId(const std::string& phonename);
    // Hands name, extension and address of every phone to visit, by name and extension. The
    // record is reused from row to row: a list of a large installation is never held twice.
    void List(const std::function<void(const CiscoPhoneRecord&)>& visit);
    // Extension, address, credential and volume of the named phone.
    std::optional<CiscoPhoneRecord> FindByName(const std::string& phonename);
    // Every phone name, in the order the database returns them.
    std::vector<std::string> AllNames();

    // Phones taken over from discovery: their device names.
    std::vector<std::string> ListSelectedNames();
    // The same phones with their identities, in one read.
    std::vector<SelectedPhoneRow> ListSelected();
    // The same phones with the description and address that discovery reported last.
    std::vector<SelectedPhoneRecord> ListSelectedDevices();
    // Named after the device's description, extension "AXL", the group's volume (-1), no
    // credential of its own.
    void AddSelected(const SelectedPhoneRecord& phone);
    // The phone taken over from this device takes the description as its name and the address
    // as its own.
    void UpdateSelected(const SelectedPhoneRecord& device);
    // Removes the phones in one statement, however many there are.
    void RemoveAll(const std::vector<int>& ciscophoneids);

  private:
    bool Exists(DbQuery& query);
    bool OtherPhoneHas(const std::string& column, const std::string& value,
                       std::optional<int> self);

    TThreadDB& db_;
};

}  // namespace zentrana
