#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "service/storage/threaddb.h"

namespace zentrana {

// A query that a table class needs could not run. TThreadDB has logged the failure already, so
// whoever catches this only has to answer it.
class QueryFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Opens a SELECT; throws QueryFailed when it could not run.
void OpenQuery(TThreadDB& db, DbQuery& query);

// Opens a SELECT and returns the integer column of its first row, or nothing when it returned no
// row. Throws QueryFailed.
std::optional<int> QueryFirstId(TThreadDB& db, DbQuery& query, const std::string& column);

}  // namespace zentrana
