#include "service/storage/legacyimport.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "service/host/globals.h"
#include "service/host/qxlogging.h"
#include "service/storage/caseless.h"
#include "service/storage/csvreader.h"
#include "service/storage/dbtransaction.h"
#include "service/storage/globaldb.h"
#include "service/storage/threaddb.h"

namespace zentrana {

namespace {

namespace fs = std::filesystem;

enum class FieldType { Integer, Text, Boolean };

struct LegacyColumn {
    std::string name;
    FieldType type;
};

struct LegacyTable {
    std::string name;
    std::vector<LegacyColumn> columns;
    // The old table had no RecordID; the new database numbers it.
    bool numbersRecordId = false;
};

constexpr auto kInteger = FieldType::Integer;
constexpr auto kText = FieldType::Text;
constexpr auto kBoolean = FieldType::Boolean;

// The tables of the old database in the order they are copied, each with the columns it had.
// ciscocm and the AXL columns of ciscophone came later and have nothing to copy.
const std::vector<LegacyTable>& LegacyTables() {
    static const std::vector<LegacyTable> tables = {
        {"allowedextensions", {{"allowedsipid", kInteger}, {"sipextension", kText}}},
        {"ciscophone",
         {{"ciscophoneid", kInteger},
          {"phonename", kText},
          {"phoneip", kText},
          {"phoneuser", kText},
          {"phonepassword", kText},
          {"phoneextension", kText},
          {"phonevolume", kInteger}}},
        {"ciscophonezone",
         {{"ciscophonezoneid", kInteger}, {"ciscozoneid", kInteger}, {"ciscophoneid", kInteger}},
         true},
        {"ciscozone",
         {{"ciscozoneid", kInteger},
          {"zonename", kText},
          {"multicastaddress", kText},
          {"multicastport", kInteger},
          {"interface", kText},
          {"ttl", kInteger},
          {"volume", kInteger}}},
        {"localsip",
         {{"localsipid", kInteger},
          {"sipextension", kText},
          {"sippassword", kText},
          {"usedefaultserver", kBoolean},
          {"sipserverip", kText},
          {"sipserverport", kInteger},
          {"siplocalport", kInteger},
          {"playconnectsoundfile", kBoolean},
          {"connectsoundfile", kText},
          {"zoneid", kInteger}}},
        {"siplocaloutext",
         {{"extensionid", kInteger},
          {"sipextension", kText},
          {"sippassword", kText},
          {"usedefaultsipserver", kBoolean},
          {"sipserverip", kText},
          {"sipserverport", kInteger},
          {"sipserverpassword", kText},
          {"siplocalport", kInteger}}},
        {"zone",
         {{"zoneid", kInteger}, {"zonename", kText}, {"enabled", kBoolean}, {"sipcode", kText}}},
        {"zoneplayer", {{"zoneid", kInteger}, {"playername", kText}}, true},
    };
    return tables;
}

std::string JoinColumns(const LegacyTable& table, const std::string& prefix) {
    std::string list;
    for (const auto& column : table.columns) {
        if (!list.empty()) {
            list += ',';
        }
        list += prefix + column.name;
    }
    return list;
}

// The statement that read the table from the old database, kept for the log.
std::string SelectSql(const LegacyTable& table) {
    return "select " + JoinColumns(table, "") + " from " + table.name;
}

std::string InsertSql(const LegacyTable& table) {
    if (table.numbersRecordId) {
        return "insert into " + table.name + "(RecordID," + JoinColumns(table, "") + ") " +
               "values (" + NextIdentity(table.name, "RecordID") + "," + JoinColumns(table, ":") +
               ")";
    }
    return "insert into " + table.name + "(" + JoinColumns(table, "") + ") " + "values (" +
           JoinColumns(table, ":") + ")";
}

// A number of the old engine's 32-bit INTEGER columns.
std::int64_t ParseInteger(const LegacyColumn& column, const std::string& text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        throw std::invalid_argument(column.name + ": '" + text + "' is out of range");
    }
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument(column.name + ": '" + text + "' is not an integer");
    }
    return value;
}

std::int64_t ParseBoolean(const LegacyColumn& column, const std::string& text) {
    if (EqualsIgnoringCase(text, "true") || text == "1") {
        return 1;
    }
    if (EqualsIgnoringCase(text, "false") || text == "0") {
        return 0;
    }
    throw std::invalid_argument(column.name + ": '" + text + "' is not a boolean");
}

// An empty field is the old table's NULL.
DbValue FieldValue(const LegacyColumn& column, const std::string& text) {
    if (text.empty()) {
        return std::monostate{};
    }
    switch (column.type) {
        case FieldType::Integer:
            return ParseInteger(column, text);
        case FieldType::Boolean:
            return ParseBoolean(column, text);
        case FieldType::Text:
            break;
    }
    return text;
}

// Rows of the old table with the fields in the order of its columns. Throws when the export
// cannot be read or lacks a column.
std::vector<std::vector<std::string>> ReadLegacyRows(const fs::path& dataDir,
                                                     const LegacyTable& table) {
    // A service stopped during start-up reads nothing: every table counts as empty.
    if (IsServiceStopping()) {
        return {};
    }
    const std::string fileName = table.name + ".csv";
    const CsvTable csv = ReadCsvFile(dataDir / fileName);
    std::vector<std::size_t> positions;
    for (const auto& column : table.columns) {
        const auto position = csv.ColumnIndex(column.name);
        if (!position) {
            throw CsvError(fileName + " has no column " + column.name);
        }
        positions.push_back(*position);
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& record : csv.Rows()) {
        std::vector<std::string>& row = rows.emplace_back();
        for (const std::size_t position : positions) {
            row.push_back(record[position]);
        }
    }
    return rows;
}

// The start-up session, set up first when start-up has not run.
DbSession& StartupSession() {
    if (GlobalSession() == nullptr) {
        InitDatabase();
    }
    return *GlobalSession();
}

void LogRowError(const LegacyTable& table, std::size_t rowNumber, const std::string& error) {
    WriteLog("Error updating " + table.name + " table: row " + std::to_string(rowNumber) + ": " +
             error);
}

// A row whose fields are of the wrong type, or that the new database refuses, is logged, never
// dropped in silence, and the import goes on: SQLite undoes a refused statement alone.
void ImportRow(TThreadDB& db, const LegacyTable& table, const std::string& insertSql,
               const std::vector<std::string>& fields, std::size_t rowNumber) {
    try {
        DbQuery query(insertSql);
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            query.SetParam(table.columns[i].name, FieldValue(table.columns[i], fields[i]));
        }
        db.DBRunCommand(query);
    } catch (const std::invalid_argument& error) {
        LogRowError(table, rowNumber, error.what());
    } catch (const DbError& error) {
        if (!error.IsConstraint()) {
            throw;
        }
        LogRowError(table, rowNumber, error.what());
    }
}

// One transaction per table: one flush to disk however many rows, and any other failure than a
// refused row leaves the table as empty as it was.
void ImportTable(TThreadDB& db, const fs::path& dataDir, const LegacyTable& table) {
    std::vector<std::vector<std::string>> rows;
    try {
        rows = ReadLegacyRows(dataDir, table);
    } catch (const std::exception& error) {
        WriteLog("Error running qry: " + SelectSql(table) + ": " + error.what());
        WriteLog("Error reading " + table.name + " table: " + error.what());
        return;
    }
    if (rows.empty()) {
        return;
    }
    const std::string insertSql = InsertSql(table);
    try {
        DbTransaction transaction(db);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            ImportRow(db, table, insertSql, rows[i], i + 1);
        }
        transaction.Commit();
    } catch (const DbError& error) {
        WriteLog("Error updating " + table.name + " table: " + error.what() +
                 "; none of its rows was copied");
    }
}

// The old engine kept its scratch files there. Nothing reads it now, so a folder that cannot be
// made does not stop the import.
void CreateScratchFolder() {
    const fs::path folder = ProgramDir() / "temp-dbi";
    std::error_code error;
    if (fs::create_directory(folder, error)) {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    }
}

// The old engine's session drew a number from the shared counter; drawing it here keeps the
// numbers of the sessions opened after the import as they always were.
std::string CreateLegacySession() {
    return "AccountSession" + std::to_string(NextSessionNumber());
}

}  // namespace

void ImportLegacyData() {
    const fs::path dataDir = ProgramDir() / "data";
    std::error_code error;
    if (!fs::is_directory(dataDir, error)) {
        return;
    }
    CreateScratchFolder();
    CreateLegacySession();
    TThreadDB db(StartupSession());
    for (const auto& table : LegacyTables()) {
        ImportTable(db, dataDir, table);
    }
}

}  // namespace zentrana
