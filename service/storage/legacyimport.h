#pragma once

namespace zentrana {

// Fills a database created in this run from the CSV exports of an older database in
// ProgramDir()/data, keeping their identities. Runs once, right after the database was created.
void ImportLegacyData();

}  // namespace zentrana
