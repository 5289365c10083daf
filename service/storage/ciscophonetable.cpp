#include "service/storage/ciscophonetable.h"

#include "service/storage/globaldb.h"
#include "service/storage/identitylist.h"

namespace zentrana {

namespace {

constexpr int kGroupVolume = -1;
constexpr const char* kSelectedExtension = "AXL";

std::int64_t Integer(int value) {
    return value;
}

void BindPhone(DbQuery& query, const CiscoPhoneRecord& phone) {
    query.SetParam("phonename", phone.phonename);
    query.SetParam("phoneextension", phone.phoneextension);
    query.SetParam("phoneip", phone.phoneip);
    query.SetParam("phonepassword", phone.phonepassword);
    query.SetParam("phonevolume", Integer(phone.phonevolume));
}

}  // namespace

bool CiscoPhoneTable::UsesCredential(const std::string& user, const std::string& password) {
    if (user.empty() || password.empty()) {
        return false;
    }
    DbQuery query(
        "select ciscophoneid from ciscophone where phoneuser=:phoneuser and "
        "phonepassword=:phonepassword");
    query.SetParam("phoneuser", user);
    query.SetParam("phonepassword", password);
    return db_.DBRunQuery(query) && !query.Eof();
}

bool CiscoPhoneTable::ExtensionExists(const std::string& phoneextension) {
    return db_.DBDuplicateCheck("ciscophone", "phoneextension", phoneextension);
}

bool CiscoPhoneTable::NameExists(const std::string& phonename) {
    return db_.DBDuplicateCheck("ciscophone", "phonename", phonename);
}

bool CiscoPhoneTable::OtherPhoneHas(const std::string& column, const std::string& value,
                                    std::optional<int> self) {
    // column is one of our own fixed names, never outside input.
    DbQuery query("select ciscophoneid from ciscophone where " + column +
                  "=:value and ciscophoneid<>:self");
    query.SetParam("value", value);
    query.SetParam("self", Integer(self.value_or(-1)));
    return db_.DBRunQuery(query) && !query.Eof();
}

PhoneClash CiscoPhoneTable::FindClash(const std::string& phonename, const std::string& phoneip,
                                      std::optional<int> self) {
    if (OtherPhoneHas("phonename", phonename, self)) {
        return PhoneClash::Name;
    }
    if (OtherPhoneHas("phoneip", phoneip, self)) {
        return PhoneClash::Address;
    }
    return PhoneClash::None;
}

DbResult CiscoPhoneTable::Add(const CiscoPhoneRecord& phone) {
    DbQuery insert(
        "insert into "
        "ciscophone(ciscophoneid,phonename,phoneextension,phoneip,phoneuser,phonepassword,"
        "phonevolume) values (" +
        NextIdentity("ciscophone", "ciscophoneid") +
        ",:phonename,:phoneextension,:phoneip,:phoneusername,:phonepassword,:phonevolume);");
    BindPhone(insert, phone);
    insert.SetParam("phoneusername", phone.phoneuser);
    return db_.DBRunCommand(insert);
}

DbResult CiscoPhoneTable::Update(int ciscophoneid, const CiscoPhoneRecord& phone) {
    DbQuery update(
        "update ciscophone set "
        "phonename=:phonename,phoneextension=:phoneextension,phoneip=:phoneip,phoneuser=:"
        "phoneuser,phonepassword=:phonepassword,phonevolume=:phonevolume where "
        "ciscophoneid=:ciscophoneid;");
    BindPhone(update, phone);
    update.SetParam("phoneuser", phone.phoneuser);
    update.SetParam("ciscophoneid", Integer(ciscophoneid));
    return db_.DBRunCommand(update);
}

DbResult CiscoPhoneTable::Remove(int ciscophoneid) {
    DbQuery remove("delete from ciscophone where ciscophoneid=:ciscophoneid;");
    remove.SetParam("ciscophoneid", Integer(ciscophoneid));
    return db_.DBRunCommand(remove);
}

bool CiscoPhoneTable::FindId(const std::string& phonename, std::optional<int>& ciscophoneid) {
    DbQuery query("select ciscophoneid from ciscophone where phonename=:phonename");
    query.SetParam("phonename", phonename);
    if (!db_.DBRunQuery(query)) {
        return false;
    }
    ciscophoneid.reset();
    if (!query.Eof()) {
        ciscophoneid = static_cast<int>(query.AsInt("ciscophoneid"));
    }
    return true;
}

bool CiscoPhoneTable::List(const std::function<void(const CiscoPhoneRecord&)>& visit) {
    DbQuery query(
        "SELECT phonename,phoneextension,phoneip from ciscophone order by phonename, "
        "phoneextension");
    if (!db_.DBRunQuery(query)) {
        return false;
    }
    CiscoPhoneRecord phone;
    for (const auto& row : query.Rows()) {
        phone.phonename = DbValueToText(row[0]);
        phone.phoneextension = DbValueToText(row[1]);
        phone.phoneip = DbValueToText(row[2]);
        visit(phone);
    }
    return true;
}

bool CiscoPhoneTable::FindByName(const std::string& phonename,
                                 std::optional<CiscoPhoneRecord>& phone) {
    DbQuery query(
        "SELECT phoneextension,phoneip,phoneuser,phonepassword,phonevolume from ciscophone where "
        "phonename=:phonename;");
    query.SetParam("phonename", phonename);
    if (!db_.DBRunQuery(query)) {
        return false;
    }
    phone.reset();
    if (!query.Eof()) {
        phone.emplace();
        phone->phonename = phonename;
        phone->phoneextension = query.AsString("phoneextension");
        phone->phoneip = query.AsString("phoneip");
        phone->phoneuser = query.AsString("phoneuser");
        phone->phonepassword = query.AsString("phonepassword");
        phone->phonevolume = static_cast<int>(query.AsInt("phonevolume"));
    }
    return true;
}

bool CiscoPhoneTable::ListSelectedNames(std::vector<std::string>& axlphonenames) {
    DbQuery query(
        "select axlphonename,axlphonedesc,axlipaddress from ciscophone where axlphonename is not "
        "null and axlphonename<>:blank");
    query.SetParam("blank", std::string());
    if (!db_.DBRunQuery(query)) {
        return false;
    }
    axlphonenames.clear();
    axlphonenames.reserve(query.RowCount());
    for (const auto& row : query.Rows()) {
        axlphonenames.push_back(DbValueToText(row[0]));
    }
    return true;
}

bool CiscoPhoneTable::ListSelected(std::vector<SelectedPhoneRow>& phones) {
    DbQuery query(
        "select ciscophoneid,axlphonename from ciscophone where axlphonename is not null and "
        "axlphonename<>:blank");
    query.SetParam("blank", std::string());
    if (!db_.DBRunQuery(query)) {
        return false;
    }
    phones.clear();
    phones.reserve(query.RowCount());
    for (const auto& row : query.Rows()) {
        const auto* id = std::get_if<std::int64_t>(&row[0]);
        phones.push_back({id != nullptr ? static_cast<int>(*id) : 0, DbValueToText(row[1])});
    }
    return true;
}

DbResult CiscoPhoneTable::AddSelected(const SelectedPhoneRecord& phone) {
    DbQuery insert(
        "insert into "
        "ciscophone(ciscophoneid,phonename,phoneextension,phoneip,phonevolume,axlphonename,"
        "axlphonedesc,axlipaddress) values (" +
        NextIdentity("ciscophone", "ciscophoneid") +
        ",:phonename,:phoneextension,:phoneip,:phonevolume,:axlphonename,:axlphonedesc,:"
        "axlipaddress);");
    insert.SetParam("phonename", phone.axlphonedesc);
    insert.SetParam("phoneextension", std::string(kSelectedExtension));
    insert.SetParam("phoneip", phone.axlipaddress);
    insert.SetParam("phonevolume", Integer(kGroupVolume));
    insert.SetParam("axlphonename", phone.axlphonename);
    insert.SetParam("axlphonedesc", phone.axlphonedesc);
    insert.SetParam("axlipaddress", phone.axlipaddress);
    return db_.DBRunCommand(insert);
}

DbResult CiscoPhoneTable::RemoveAll(const std::vector<int>& ciscophoneids) {
    DbQuery remove(
        "delete from ciscophone where ciscophoneid in (select value from json_each(:ids));");
    remove.SetParam("ids", IdentityList(ciscophoneids));
    return db_.DBRunCommand(remove);
}

}  // namespace zentrana
