#pragma once

#include <string>
#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana {

// The SQL of table allowedextensions: the caller extensions that may page. Every method throws
// DbError when the database fails.
class AllowedExtensionTable {
  public:
    explicit AllowedExtensionTable(TThreadDB& db) : db_(db) {}

    // Every extension, sorted.
    std::vector<std::string> List();
    bool Exists(const std::string& sipextension);
    void Insert(const std::string& sipextension);
    void Rename(const std::string& oldextension, const std::string& newextension);
    void Remove(const std::string& sipextension);

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
