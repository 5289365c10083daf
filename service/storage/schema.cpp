/*
 * Declares the schema of every table as data and turns it into SQL text. BuildTables fills the
 * table list once; SchemaTables caches it in a function-local static and hands out references into
 * it, so FindSchemaTable's pointers stay valid for the whole run. CreateTableSql renders one table
 * as CREATE TABLE with quoted names, ColumnLine and ConstraintLine supplying its lines.
 * TextColumnLimit parses n back out of a declared VARCHAR(n) type, so the declared type strings
 * here double as length limits. The upgrade list and AddColumnSql give the ALTER TABLE statements
 * for columns added to ciscophone later.
 */
#include "service/storage/schema.h"

#include <charconv>
#include <string_view>

#include "service/storage/caseless.h"

namespace zentrana {

namespace {

// Identity columns are always INTEGER and carry identity=true; they may be nullable unless notNull
// is passed.
ColumnDef Identity(std::string name, bool notNull = false) {
    return {std::move(name), "INTEGER", notNull, true};
}

// A plain column: identity is false and the type string is kept exactly as given.
ColumnDef Column(std::string name, std::string type, bool notNull = false) {
    return {std::move(name), std::move(type), notNull, false};
}

// A named true makes the optional third argument read as intent at each call.
constexpr bool kNotNull = true;

// Tables appear in the order in which SchemaTables promises they are created. Each entry is name,
// columns, then constraints, and every constraint names its columns.
std::vector<TableDef> BuildTables() {
    return {
        {"allowedextensions",
         {Identity("allowedsipid", kNotNull), Column("sipextension", "VARCHAR(250)", kNotNull)},
         {{"PrimaryKey", "PRIMARY KEY", {"sipextension"}},
          {"UniqExt", "UNIQUE", {"sipextension"}}}},
        {"ciscophone",
         {Identity("ciscophoneid"), Column("phonename", "VARCHAR(100)"),
          Column("phoneip", "VARCHAR(100)"), Column("phoneuser", "VARCHAR(100)"),
          Column("phonepassword", "VARCHAR(100)"), Column("phoneextension", "VARCHAR(10)"),
          Column("axlphonename", "VARCHAR(100)"), Column("axlphonedesc", "VARCHAR(255)"),
          Column("axlipaddress", "VARCHAR(50)"), Column("phonevolume", "INTEGER")},
         {{"PrimaryKey", "PRIMARY KEY", {"ciscophoneid"}},
          {"uniquephonename", "UNIQUE", {"phonename"}},
          {"uniquephoneip", "UNIQUE", {"phoneip"}}}},
        {"ciscocm",
         {Identity("ciscocmid"), Column("ipaddress", "VARCHAR(100)"),
          Column("axlport", "INTEGER", kNotNull), Column("username", "VARCHAR(100)"),
          Column("password", "VARCHAR(100)")},
         {{"PrimaryKey", "PRIMARY KEY", {"ciscocmid"}}, {"ipaddress", "UNIQUE", {"ipaddress"}}}},
        // Membership is not unique here: the commands that add members check it themselves.
        {"ciscophonezone",
         {Identity("RecordID"), Identity("ciscophonezoneid"), Column("ciscozoneid", "INTEGER"),
          Column("ciscophoneid", "INTEGER")},
         {{"PrimaryKey", "PRIMARY KEY", {"RecordID"}}}},
        {"ciscozone",
         {Identity("ciscozoneid"), Column("zonename", "VARCHAR(200)", kNotNull),
          Column("multicastaddress", "VARCHAR(20)", kNotNull),
          Column("multicastport", "INTEGER", kNotNull),
          Column("interface", "VARCHAR(20)", kNotNull), Column("ttl", "INTEGER", kNotNull),
          Column("volume", "INTEGER", kNotNull)},
         {{"PrimaryKey", "PRIMARY KEY", {"ciscozoneid"}}, {"unique_name", "UNIQUE", {"zonename"}}}},
        {"localsip",
         {Identity("localsipid", kNotNull), Column("sipextension", "VARCHAR(100)", kNotNull),
          Column("sippassword", "VARCHAR(80)"), Column("usedefaultserver", "BOOLEAN", kNotNull),
          Column("sipserverip", "VARCHAR(80)"), Column("sipserverport", "INTEGER"),
          Column("siplocalport", "INTEGER"), Column("playconnectsoundfile", "BOOLEAN"),
          Column("connectsoundfile", "VARCHAR(250)"), Column("zoneid", "INTEGER")},
         {{"PrimaryKey", "PRIMARY KEY", {"localsipid"}},
          {"idx_sipextension", "UNIQUE", {"sipextension"}},
          {"idx_siplocalport", "UNIQUE", {"siplocalport"}}}},
        {"siplocaloutext",
         {Identity("extensionid", kNotNull), Column("sipextension", "VARCHAR(100)", kNotNull),
          Column("sippassword", "VARCHAR(100)"), Column("usedefaultsipserver", "BOOLEAN", kNotNull),
          Column("sipserverip", "VARCHAR(100)"), Column("sipserverport", "INTEGER"),
          Column("sipserverpassword", "VARCHAR(100)"), Column("siplocalport", "INTEGER")},
         {{"PrimaryKey", "PRIMARY KEY", {"sipextension"}}}},
        {"zone",
         {Identity("zoneid", kNotNull), Column("zonename", "VARCHAR(250)", kNotNull),
          Column("enabled", "BOOLEAN"), Column("sipcode", "VARCHAR(10)")},
         {{"PrimaryKey", "PRIMARY KEY", {"zoneid"}}, {"Unique", "UNIQUE", {"zonename"}}}},
        {"zoneplayer",
         {Identity("RecordID"), Column("zoneid", "INTEGER"), Column("playername", "VARCHAR(80)")},
         {{"PrimaryKey", "PRIMARY KEY", {"RecordID"}},
          {"Unique", "UNIQUE", {"zoneid", "playername"}}}},
        // Analog-to-digital paging extensions: tie an extension and a device to a zone.
        {"adpaging",
         {Identity("adpagingid"), Column("extension", "VARCHAR(100)"),
          Column("device", "VARCHAR(100)"), Column("zoneid", "INTEGER")},
         {{"PrimaryKey", "PRIMARY KEY", {"adpagingid"}}}},
        // Page history: one row per page, kept for the newest pages only (see pagehistory.h).
        // Times are UTC text "YYYY-MM-DDTHH:MM:SS.mmmZ"; the group's id and name are copied, as
        // the group may be renamed or removed later.
        {"page",
         {Identity("pageid", kNotNull), Column("kind", "VARCHAR(10)", kNotNull),
          Column("state", "VARCHAR(20)", kNotNull), Column("ciscozoneid", "INTEGER"),
          Column("zonename", "VARCHAR(200)"), Column("wavfile", "VARCHAR(250)"),
          Column("caller", "VARCHAR(250)"), Column("sipextension", "VARCHAR(100)"),
          Column("starttime", "VARCHAR(24)", kNotNull), Column("endtime", "VARCHAR(24)"),
          Column("phones", "INTEGER", kNotNull), Column("delivered", "INTEGER", kNotNull),
          Column("failed", "INTEGER", kNotNull), Column("rtppackets", "INTEGER", kNotNull)},
         {{"PrimaryKey", "PRIMARY KEY", {"pageid"}}}},
        // What each phone of a page answered; the key leads with the page, so a page's phones
        // are found and deleted through it.
        {"pagephone",
         {Column("pageid", "INTEGER", kNotNull), Column("phoneindex", "INTEGER", kNotNull),
          Column("phonename", "VARCHAR(100)"), Column("address", "VARCHAR(100)"),
          Column("startoutcome", "VARCHAR(50)"), Column("stopoutcome", "VARCHAR(50)"),
          Column("answer", "VARCHAR(200)")},
         {{"PrimaryKey", "PRIMARY KEY", {"pageid", "phoneindex"}}}},
    };
}

// Double quotes make the names SQL identifiers, so mixed-case names such as RecordID and
// PrimaryKey are kept as written.
std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// For example Column("axlport", "INTEGER", kNotNull) gives "axlport" INTEGER NOT NULL, with the
// name in quotes.
std::string ColumnLine(const ColumnDef& column) {
    return Quoted(column.name) + " " + column.type + (column.notNull ? " NOT NULL" : "");
}

// The column names are joined with commas and no spaces: the pagephone key gives CONSTRAINT
// "PrimaryKey" PRIMARY KEY ("pageid","phoneindex").
std::string ConstraintLine(const ConstraintDef& constraint) {
    std::string columns;
    for (const auto& column : constraint.columns) {
        columns += (columns.empty() ? "" : ",") + Quoted(column);
    }
    return "CONSTRAINT " + Quoted(constraint.name) + " " + constraint.kind + " (" + columns + ")";
}

}  // namespace

// A function-local static is built once, and the language makes its first initialization
// thread-safe.
const std::vector<TableDef>& SchemaTables() {
    static const std::vector<TableDef> tables = BuildTables();
    return tables;
}

// A linear search by case-insensitive name that returns the first match. The pointer refers into
// the static vector and so outlives the call.
const TableDef* FindSchemaTable(const std::string& name) {
    for (const auto& table : SchemaTables()) {
        if (EqualsIgnoringCase(table.name, name)) {
            return &table;
        }
    }
    return nullptr;
}

// For zone.sipcode, declared VARCHAR(10): the prefix matches, from_chars reads 10, and end then
// points at ')', so the result is 10. An INTEGER column fails the prefix test and is skipped. The
// prefix test is case-sensitive, so the types here must keep the upper-case spelling.
std::optional<std::size_t> TextColumnLimit(const std::string& table, const std::string& column) {
    static constexpr std::string_view kPrefix = "VARCHAR(";
    const TableDef* tableDef = FindSchemaTable(table);
    if (tableDef == nullptr) {
        return std::nullopt;
    }
    for (const auto& columnDef : tableDef->columns) {
        const std::string_view type = columnDef.type;
        // rfind with position 0 only looks for the prefix at the very start of the type string.
        if (!EqualsIgnoringCase(columnDef.name, column) || type.rfind(kPrefix, 0) != 0) {
            continue;
        }
        std::size_t limit = 0;
        const char* first = type.data() + kPrefix.size();
        const auto [end, error] = std::from_chars(first, type.data() + type.size(), limit);
        // The number must be followed directly by ')'; a type like VARCHAR(10,2) or one with
        // nothing after the digits is rejected and the search goes on.
        if (error == std::errc() && end < type.data() + type.size() && *end == ')') {
            return limit;
        }
    }
    return std::nullopt;
}

// Column lines come first and constraint lines after them, so the constraints can refer to the
// columns defined above.
std::string CreateTableSql(const TableDef& table) {
    std::vector<std::string> lines;
    for (const auto& column : table.columns) {
        lines.push_back(ColumnLine(column));
    }
    for (const auto& constraint : table.constraints) {
        lines.push_back(ConstraintLine(constraint));
    }
    std::string sql = "CREATE TABLE " + Quoted(table.name) + "\n(\n";
    // Every line but the last ends with ",\n"; the last ends with "\n" alone, so no comma is left
    // before the closing parenthesis.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        sql += lines[i] + (i + 1 < lines.size() ? ",\n" : "\n");
    }
    return sql + ")";
}

// Built once on first call, like SchemaTables; the entries are added in vector order.
const std::vector<ColumnDef>& CiscoPhoneUpgradeColumns() {
    static const std::vector<ColumnDef> columns = {
        Column("axlphonename", "VARCHAR(100)"),
        Column("axlphonedesc", "VARCHAR(255)"),
        Column("axlipaddress", "VARCHAR(255)"),
    };
    return columns;
}

// Unlike CreateTableSql, the table and column names go into this statement unquoted, exactly as
// given.
std::string AddColumnSql(const std::string& table, const ColumnDef& column) {
    return "alter table " + table + " add " + column.name + " " + column.type;
}

}  // namespace zentrana
