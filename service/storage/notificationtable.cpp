/*
 * Tells whether a SIP code is taken by a notification event; a database without table notification
 * has none.
 */
#include "service/storage/notificationtable.h"

namespace zentrana {

bool NotificationTable::SipCodeUsed(const std::string& sipcode) {
    if (!TableExists()) {
        return false;
    }
    DbQuery query("select sipcode from notification where sipcode=:value;");
    query.SetParam("value", sipcode);
    db_.DBRunQuery(query);
    return !query.Eof();
}

// Looks the table up in sqlite_master by name, ignoring case.
bool NotificationTable::TableExists() {
    DbQuery query(
        "select name from sqlite_master where type='table' and name=:name collate nocase;");
    query.SetParam("name", std::string("notification"));
    db_.DBRunQuery(query);
    return !query.Eof();
}

}  // namespace zentrana
