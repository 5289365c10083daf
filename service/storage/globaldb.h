#pragma once

#include <atomic>
#include <string>

namespace zentrana {

class DbSession;

// True only in the run that created the database; the legacy import runs then.
inline std::atomic<bool> DatabaseCreated{false};

// Creates the folders, the start-up session, the database when missing, every missing table and
// the upgrade columns of ciscophone. Throws only when the folders, the temp folder or the
// start-up session cannot be set up.
void InitDatabase();
// Deletes every file in ProgramDir()/temp; errors are ignored.
void ClearTempFolder();
// Closes the start-up session (stop sequence).
void FreeGlobalDatabase();
// The start-up session: null before InitDatabase and after FreeGlobalDatabase; not connected when
// the database could not be opened. Used on the service thread only (start-up and import).
DbSession* GlobalSession();

// SQL expression that yields the next value of an identity column: 0 for the first row, never a
// value used before, also after rows inserted with explicit values. Use it as the value of the
// identity column in an INSERT inside a transaction, one row per INSERT: SQLite evaluates the
// sub-select once per statement. Throws std::invalid_argument for a column that is no identity.
std::string NextIdentity(const std::string& table, const std::string& column);

}  // namespace zentrana
