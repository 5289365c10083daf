/*
 * Issues the SQL of table ciscophone through the shared TThreadDB, binding each value as a named
 * parameter; identities for new rows are the exception, coming from NextIdentity as SQL text
 * placed in the statement. Two kinds of phone share the table: ones a console enters, written by
 * Add and Update, and ones taken over from discovery, written by AddSelected and UpdateSelected,
 * which also fill the axl columns. The Selected queries tell the kinds apart by a non-empty
 * axlphonename. Existence checks all go through Exists, which runs a query and looks only at
 * whether a first row came back.
 */
#include "service/storage/ciscophonetable.h"

#include "service/storage/globaldb.h"
#include "service/storage/identitylist.h"

namespace zentrana {

namespace {

// Volume stored for phones taken over from discovery, which the header calls the group's volume.
constexpr int kGroupVolume = -1;
constexpr const char* kSelectedExtension = "AXL";
// The leading space is needed because this is appended right after the table name; it keeps rows
// with a device name, which AddSelected writes from the device record and Add leaves out of its
// column list.
constexpr const char* kSelectedCondition = " where axlphonename is not null and axlphonename<>''";

// Widens to std::int64_t, the integer form the database values hold, as IntegerOrZero also reads
// them back.
std::int64_t Integer(int value) {
    return value;
}

// Binds the five columns Add and Update share; each caller binds the user name itself because Add
// names that parameter phoneusername and Update names it phoneuser.
void BindPhone(DbQuery& query, const CiscoPhoneRecord& phone) {
    query.SetParam("phonename", phone.phonename);
    query.SetParam("phoneextension", phone.phoneextension);
    query.SetParam("phoneip", phone.phoneip);
    query.SetParam("phonepassword", phone.phonepassword);
    query.SetParam("phonevolume", Integer(phone.phonevolume));
}

// A column that holds no integer, such as NULL, yields 0 instead of throwing.
int IntegerOrZero(const DbValue& value) {
    const auto* number = std::get_if<std::int64_t>(&value);
    return number != nullptr ? static_cast<int>(*number) : 0;
}

}  // namespace

// DBRunQuery fills the query in place; one returned row is enough, and no row is ever read.
bool CiscoPhoneTable::Exists(DbQuery& query) {
    db_.DBRunQuery(query);
    return !query.Eof();
}

bool CiscoPhoneTable::UsesCredential(const std::string& user, const std::string& password) {
    // Returns without touching the database, so an empty pair never matches, not even phones whose
    // stored user and password are both empty.
    if (user.empty() || password.empty()) {
        return false;
    }
    DbQuery query(
        "select ciscophoneid from ciscophone where phoneuser=:phoneuser and "
        "phonepassword=:phonepassword");
    query.SetParam("phoneuser", user);
    query.SetParam("phonepassword", password);
    return Exists(query);
}

bool CiscoPhoneTable::ExtensionExists(const std::string& phoneextension) {
    DbQuery query("select phoneextension from ciscophone where phoneextension=:value;");
    query.SetParam("value", phoneextension);
    return Exists(query);
}

bool CiscoPhoneTable::NameExists(const std::string& phonename) {
    DbQuery query("select phonename from ciscophone where phonename=:value;");
    query.SetParam("value", phonename);
    return Exists(query);
}

bool CiscoPhoneTable::OtherPhoneHas(const std::string& column, const std::string& value,
                                    std::optional<int> self) {
    // column is one of our own fixed names, never outside input.
    DbQuery query("select ciscophoneid from ciscophone where " + column +
                  "=:value and ciscophoneid<>:self");
    query.SetParam("value", value);
    // Without self, -1 is bound, so every phone whose identity is not -1 counts; with self, that
    // phone's own row is left out, so an update that keeps its own name or address is no clash.
    query.SetParam("self", Integer(self.value_or(-1)));
    return Exists(query);
}

PhoneClash CiscoPhoneTable::FindClash(const std::string& phonename, const std::string& phoneip,
                                      std::optional<int> self) {
    // Name comes before address: a change that collides on both, say another phone with the same
    // name and the same IP, reports Name and never runs the second query.
    if (OtherPhoneHas("phonename", phonename, self)) {
        return PhoneClash::Name;
    }
    if (OtherPhoneHas("phoneip", phoneip, self)) {
        return PhoneClash::Address;
    }
    return PhoneClash::None;
}

void CiscoPhoneTable::Add(const CiscoPhoneRecord& phone) {
    DbQuery insert(
        "insert into "
        "ciscophone(ciscophoneid,phonename,phoneextension,phoneip,phoneuser,phonepassword,"
        "phonevolume) values (" +
        NextIdentity("ciscophone", "ciscophoneid") +
        ",:phonename,:phoneextension,:phoneip,:phoneusername,:phonepassword,:phonevolume);");
    BindPhone(insert, phone);
    // Together with BindPhone's five names this covers all six placeholders of the insert.
    insert.SetParam("phoneusername", phone.phoneuser);
    db_.DBRunCommand(insert);
}

void CiscoPhoneTable::Update(int ciscophoneid, const CiscoPhoneRecord& phone) {
    DbQuery update(
        "update ciscophone set "
        "phonename=:phonename,phoneextension=:phoneextension,phoneip=:phoneip,phoneuser=:"
        "phoneuser,phonepassword=:phonepassword,phonevolume=:phonevolume where "
        "ciscophoneid=:ciscophoneid;");
    BindPhone(update, phone);
    update.SetParam("phoneuser", phone.phoneuser);
    // The row is chosen by identity, so name and address may change freely; FindClash with this
    // identity as self is the check that leaves this row out.
    update.SetParam("ciscophoneid", Integer(ciscophoneid));
    db_.DBRunCommand(update);
}

// Rows in ciscophonezone are not touched here; CiscoPhoneZoneTable::RemovePhone removes them.
void CiscoPhoneTable::Remove(int ciscophoneid) {
    DbQuery remove("delete from ciscophone where ciscophoneid=:ciscophoneid;");
    remove.SetParam("ciscophoneid", Integer(ciscophoneid));
    db_.DBRunCommand(remove);
}

std::optional<int> CiscoPhoneTable::FindId(const std::string& phonename) {
    DbQuery query("select ciscophoneid from ciscophone where phonename=:phonename");
    query.SetParam("phonename", phonename);
    // If several rows share the name, the identity is read from the first row returned.
    db_.DBRunQuery(query);
    if (query.Eof()) {
        return std::nullopt;
    }
    return static_cast<int>(query.AsInt("ciscophoneid"));
}

void CiscoPhoneTable::List(const std::function<void(const CiscoPhoneRecord&)>& visit) {
    DbQuery query(
        "SELECT phonename,phoneextension,phoneip from ciscophone order by phonename, "
        "phoneextension");
    db_.DBRunQuery(query);
    // One record serves every row: phoneuser, phonepassword and phonevolume are never assigned, so
    // visit always sees them empty and 0.
    CiscoPhoneRecord phone;
    for (const auto& row : query.Rows()) {
        phone.phonename = DbValueToText(row[0]);
        phone.phoneextension = DbValueToText(row[1]);
        phone.phoneip = DbValueToText(row[2]);
        visit(phone);
    }
}

std::optional<CiscoPhoneRecord> CiscoPhoneTable::FindByName(const std::string& phonename) {
    DbQuery query(
        "SELECT phoneextension,phoneip,phoneuser,phonepassword,phonevolume from ciscophone where "
        "phonename=:phonename;");
    query.SetParam("phonename", phonename);
    db_.DBRunQuery(query);
    if (query.Eof()) {
        return std::nullopt;
    }
    CiscoPhoneRecord phone;
    // The name is copied from the argument rather than read back, since the query selects only the
    // other columns.
    phone.phonename = phonename;
    phone.phoneextension = query.AsString("phoneextension");
    phone.phoneip = query.AsString("phoneip");
    phone.phoneuser = query.AsString("phoneuser");
    phone.phonepassword = query.AsString("phonepassword");
    phone.phonevolume = static_cast<int>(query.AsInt("phonevolume"));
    return phone;
}

std::vector<std::string> CiscoPhoneTable::AllNames() {
    DbQuery query("select phonename from ciscophone");
    db_.DBRunQuery(query);
    std::vector<std::string> names;
    // RowCount after DBRunQuery lets the vector allocate once; without an order by, the order is
    // whatever the database gives.
    names.reserve(query.RowCount());
    for (const auto& row : query.Rows()) {
        names.push_back(DbValueToText(row[0]));
    }
    return names;
}

std::vector<std::string> CiscoPhoneTable::ListSelectedNames() {
    DbQuery query(std::string("select axlphonename from ciscophone") + kSelectedCondition);
    db_.DBRunQuery(query);
    std::vector<std::string> axlphonenames;
    axlphonenames.reserve(query.RowCount());
    for (const auto& row : query.Rows()) {
        axlphonenames.push_back(DbValueToText(row[0]));
    }
    return axlphonenames;
}

std::vector<SelectedPhoneRow> CiscoPhoneTable::ListSelected() {
    DbQuery query(std::string("select ciscophoneid,axlphonename from ciscophone") +
                  kSelectedCondition);
    db_.DBRunQuery(query);
    std::vector<SelectedPhoneRow> phones;
    phones.reserve(query.RowCount());
    for (const auto& row : query.Rows()) {
        // Columns are read by position from the raw row: 0 is the identity, 1 the device name.
        phones.push_back({IntegerOrZero(row[0]), DbValueToText(row[1])});
    }
    return phones;
}

std::vector<SelectedPhoneRecord> CiscoPhoneTable::ListSelectedDevices() {
    DbQuery query(std::string("select axlphonename,axlphonedesc,axlipaddress from ciscophone") +
                  kSelectedCondition);
    db_.DBRunQuery(query);
    std::vector<SelectedPhoneRecord> phones;
    phones.reserve(query.RowCount());
    for (const auto& row : query.Rows()) {
        phones.push_back({DbValueToText(row[0]), DbValueToText(row[1]), DbValueToText(row[2])});
    }
    return phones;
}

void CiscoPhoneTable::AddSelected(const SelectedPhoneRecord& phone) {
    DbQuery insert(
        "insert into "
        "ciscophone(ciscophoneid,phonename,phoneextension,phoneip,phonevolume,axlphonename,"
        "axlphonedesc,axlipaddress) values (" +
        NextIdentity("ciscophone", "ciscophoneid") +
        ",:phonename,:phoneextension,:phoneip,:phonevolume,:axlphonename,:axlphonedesc,:"
        "axlipaddress);");
    // The description becomes the phone name and the discovered address becomes phoneip, so both
    // are stored twice, in the console columns and in the axl columns; phoneuser and phonepassword
    // are not in the column list.
    insert.SetParam("phonename", phone.axlphonedesc);
    insert.SetParam("phoneextension", std::string(kSelectedExtension));
    insert.SetParam("phoneip", phone.axlipaddress);
    insert.SetParam("phonevolume", Integer(kGroupVolume));
    insert.SetParam("axlphonename", phone.axlphonename);
    insert.SetParam("axlphonedesc", phone.axlphonedesc);
    insert.SetParam("axlipaddress", phone.axlipaddress);
    db_.DBRunCommand(insert);
}

void CiscoPhoneTable::UpdateSelected(const SelectedPhoneRecord& device) {
    // Rows are matched by device name, not by identity: every row with that axlphonename is
    // updated, and none is when the device was never taken over; extension and volume keep the
    // values AddSelected stored.
    DbQuery update(
        "update ciscophone set "
        "phonename=:phonename,phoneip=:phoneip,axlphonedesc=:axlphonedesc,axlipaddress=:"
        "axlipaddress where axlphonename=:axlphonename");
    update.SetParam("phonename", device.axlphonedesc);
    update.SetParam("phoneip", device.axlipaddress);
    update.SetParam("axlphonedesc", device.axlphonedesc);
    update.SetParam("axlipaddress", device.axlipaddress);
    update.SetParam("axlphonename", device.axlphonename);
    db_.DBRunCommand(update);
}

void CiscoPhoneTable::RemoveAll(const std::vector<int>& ciscophoneids) {
    DbQuery remove(
        "delete from ciscophone where ciscophoneid in (select value from json_each(:ids));");
    // The identities go in as one parameter that json_each expands into rows, so the statement
    // text is the same for any count.
    remove.SetParam("ids", IdentityList(ciscophoneids));
    db_.DBRunCommand(remove);
}

}  // namespace zentrana
