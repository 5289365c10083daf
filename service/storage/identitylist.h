#pragma once

#include <string>
#include <vector>

namespace zentrana {

// Identities as one JSON array ("[3,7,12]"), for a statement that names any number of rows with
// one parameter: "... where id in (select value from json_each(:ids))". SQLite looks each row up
// in that set once, so the statement takes time linear in the rows, not rows times identities.
std::string IdentityList(const std::vector<int>& ids);

}  // namespace zentrana
