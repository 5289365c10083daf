#include "service/storage/ciscophonetable.h"

namespace zentrana {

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

}  // namespace zentrana
