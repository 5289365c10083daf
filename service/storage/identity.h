#pragma once

#include <string>
#include <vector>

#include "service/storage/schema.h"

namespace zentrana {

// Identity columns number from 0 upwards and never reuse a value, also after rows inserted with
// explicit values. SQLite has no such column type, so the last value of every identity column
// is kept in a sequence table of our own; a trigger per column moves it forward on every insert
// and inserts take the next value from it (NextIdentity, globaldb.h).

// Creates the sequence table when missing.
std::string CreateIdentitySequenceSql();

// Statements that give each identity column of the table its sequence row (seeded from the
// largest value in the table, -1 when empty) and its trigger. They skip what exists already.
std::vector<std::string> IdentitySetupSql(const TableDef& table);

}  // namespace zentrana
