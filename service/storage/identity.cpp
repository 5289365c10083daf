/*
 * Builds the SQL behind identity columns: a sequence table with one row per table and column
 * holding its last value, a seed statement and an AFTER INSERT trigger per identity column, and
 * the sub-select an INSERT uses to take the next value. The setup statements expect the sequence
 * table to exist already.
 */
#include "service/storage/identity.h"

#include <stdexcept>

#include "service/storage/caseless.h"
#include "service/storage/globaldb.h"

namespace zentrana {

namespace {

constexpr const char* kSequenceTable = "identitysequence";

const ColumnDef* FindIdentityColumn(const TableDef& table, const std::string& column) {
    for (const auto& candidate : table.columns) {
        if (candidate.identity && EqualsIgnoringCase(candidate.name, column)) {
            return &candidate;
        }
    }
    return nullptr;
}

std::string SequenceRowCondition(const std::string& table, const std::string& column) {
    // The name columns are COLLATE NOCASE, so "CiscoPhone" finds the row stored as "ciscophone".
    return std::string("tablename='") + table + "' AND columnname='" + column + "'";
}

std::string SeedSql(const std::string& table, const std::string& column) {
    // INSERT OR IGNORE keeps an existing row, so running this at each start-up never resets the
    // counter. Values 0, 4 and 9 seed 9, and an empty table seeds -1 through COALESCE, so the
    // first NextIdentity yields 0.
    return std::string("INSERT OR IGNORE INTO ") + kSequenceTable +
           " (tablename, columnname, lastvalue) SELECT '" + table + "', '" + column +
           "', COALESCE(MAX(\"" + column + "\"), -1) FROM \"" + table + "\"";
}

// Only whole numbers move the sequence: a NULL or a text would otherwise end up as its value.
std::string TriggerSql(const std::string& table, const std::string& column) {
    const std::string newValue = "NEW.\"" + column + "\"";
    // MAX keeps the sequence from moving back: with lastvalue 9, an explicit 3 leaves it at 9 and
    // an explicit 20 makes it 20.
    return "CREATE TRIGGER IF NOT EXISTS \"" + table + "_" + column +
           "_identity\" AFTER INSERT ON \"" + table + "\" WHEN typeof(" + newValue +
           ") = 'integer' BEGIN UPDATE " + kSequenceTable + " SET lastvalue = MAX(lastvalue, " +
           newValue + ") WHERE " + SequenceRowCondition(table, column) + "; END";
}

}  // namespace

std::string CreateIdentitySequenceSql() {
    return std::string("CREATE TABLE IF NOT EXISTS \"") + kSequenceTable +
           "\"\n(\n"
           "\"tablename\" VARCHAR(100) COLLATE NOCASE NOT NULL,\n"
           "\"columnname\" VARCHAR(100) COLLATE NOCASE NOT NULL,\n"
           "\"lastvalue\" INTEGER NOT NULL,\n"
           "CONSTRAINT \"PrimaryKey\" PRIMARY KEY (\"tablename\",\"columnname\")\n)";
}

std::vector<std::string> IdentitySetupSql(const TableDef& table) {
    std::vector<std::string> statements;
    for (const auto& column : table.columns) {
        if (column.identity) {
            statements.push_back(SeedSql(table.name, column.name));
            statements.push_back(TriggerSql(table.name, column.name));
        }
    }
    return statements;
}

std::string NextIdentity(const std::string& table, const std::string& column) {
    const TableDef* tableDef = FindSchemaTable(table);
    const ColumnDef* columnDef =
        tableDef != nullptr ? FindIdentityColumn(*tableDef, column) : nullptr;
    if (columnDef == nullptr) {
        throw std::invalid_argument("not an identity column: " + table + "." + column);
    }
    // The names come from the schema definition, not the caller's spelling; the sub-select gives
    // NULL when the sequence row is missing.
    return std::string("(SELECT lastvalue + 1 FROM ") + kSequenceTable + " WHERE " +
           SequenceRowCondition(tableDef->name, columnDef->name) + ")";
}

}  // namespace zentrana
