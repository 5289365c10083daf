#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana {

// One row of table localsip: a SIP extension that the service registers and answers.
struct LocalSipRow {
    std::string sipextension;
    std::string sippassword;
    bool usedefaultserver = true;
    std::string sipserverip;
    int sipserverport = 0;
    int siplocalport = 0;
    // The ciscozoneid of the paging group; -1 for none.
    int zoneid = -1;
    bool playconnectsoundfile = false;
    std::string connectsoundfile;
};

// The SQL of table localsip. Every method throws DbError when the database fails, also when a
// constraint refuses a change (a local port that another extension uses).
class LocalSipTable {
  public:
    explicit LocalSipTable(TThreadDB& db) : db_(db) {}

    // Every row, by extension.
    std::vector<LocalSipRow> List();
    bool Exists(const std::string& sipextension);
    void Insert(const LocalSipRow& row);
    // Rewrites the row of oldextension with every value of row (its extension included).
    void Update(const std::string& oldextension, const LocalSipRow& row);
    void Remove(const std::string& sipextension);
    // The highest local port stored; nullopt when there is none.
    std::optional<int> HighestLocalPort();

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
