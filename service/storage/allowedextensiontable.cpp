/*
 * Keeps the caller extensions in table allowedextensions. Each method is one SQL statement on the
 * given TThreadDB with the extension bound as a parameter, and only Insert needs a new
 * allowedsipid.
 */
#include "service/storage/allowedextensiontable.h"

#include "service/storage/globaldb.h"

namespace zentrana {

std::vector<std::string> AllowedExtensionTable::List() {
    DbQuery query("select sipextension from allowedextensions order by sipextension;");
    db_.DBRunQuery(query);
    std::vector<std::string> extensions;
    extensions.reserve(query.RowCount());
    for (query.First(); !query.Eof(); query.Next()) {
        extensions.push_back(query.AsString("sipextension"));
    }
    return extensions;
}

// True when at least one row has this extension.
bool AllowedExtensionTable::Exists(const std::string& sipextension) {
    DbQuery query("select sipextension from allowedextensions where sipextension=:sipextension;");
    query.SetParam("sipextension", sipextension);
    db_.DBRunQuery(query);
    return !query.Eof();
}

void AllowedExtensionTable::Insert(const std::string& sipextension) {
    // The new allowedsipid from NextIdentity is written into the statement text. Insert itself
    // does not check whether the extension is already present.
    DbQuery insert("insert into allowedextensions(allowedsipid,sipextension) values (" +
                   NextIdentity("allowedextensions", "allowedsipid") + ",:extension);");
    insert.SetParam("extension", sipextension);
    db_.DBRunCommand(insert);
}

void AllowedExtensionTable::Rename(const std::string& oldextension,
                                   const std::string& newextension) {
    // Every row with the old extension is renamed; when none has it, nothing changes.
    DbQuery update(
        "update allowedextensions set sipextension=:newextension where "
        "sipextension=:oldextension;");
    update.SetParam("newextension", newextension);
    update.SetParam("oldextension", oldextension);
    db_.DBRunCommand(update);
}

void AllowedExtensionTable::Remove(const std::string& sipextension) {
    DbQuery remove("delete from allowedextensions where sipextension=:sipextension;");
    remove.SetParam("sipextension", sipextension);
    db_.DBRunCommand(remove);
}

}  // namespace zentrana
