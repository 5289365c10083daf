#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zentrana {

struct ColumnDef {
    std::string name;
    std::string type;  // declared type as the catalog shows it: "INTEGER", "VARCHAR(100)", ...
    bool notNull = false;
    bool identity = false;  // numbered by the identity sequence (see identity.h)
};

struct ConstraintDef {
    std::string name;
    std::string kind;  // "PRIMARY KEY" or "UNIQUE"
    std::vector<std::string> columns;
};

struct TableDef {
    std::string name;
    std::vector<ColumnDef> columns;
    std::vector<ConstraintDef> constraints;
};

// Every table of the database, in the order in which they are created.
const std::vector<TableDef>& SchemaTables();

// The table definition of that name (case-insensitive), or null.
const TableDef* FindSchemaTable(const std::string& name);

// The most characters that a VARCHAR(n) column of the schema holds: n. Nothing for a column that
// is no text or not in the schema.
std::optional<std::size_t> TextColumnLimit(const std::string& table, const std::string& column);

// CREATE TABLE with one line per column and one per named constraint.
std::string CreateTableSql(const TableDef& table);

// Columns that older versions of ciscophone lack, in the order in which they are added.
const std::vector<ColumnDef>& CiscoPhoneUpgradeColumns();

// "alter table <table> add <column> <type>".
std::string AddColumnSql(const std::string& table, const ColumnDef& column);

}  // namespace zentrana
