#pragma once

#include <vector>

#include "service/axl/ciscoaxlthread.h"
#include "service/storage/threaddb.h"

namespace zentrana {

// The servers asked for registration addresses: the publisher first, then every call manager of
// table ciscocm in the order the table returns them. When the table cannot be read only the
// publisher is asked.
std::vector<TCiscoCMRec> LoadServerList(TThreadDB& db, const TCiscoCMRec& publisher);

}  // namespace zentrana
