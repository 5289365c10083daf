#pragma once

#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana {

// Table ciscophonezone: which phone belongs to which paging group. Membership rows refer to
// phones and groups by their identities; whoever removes a phone or a group removes its rows.
// Every method throws DbError when the database fails.
class CiscoPhoneZoneTable {
  public:
    explicit CiscoPhoneZoneTable(TThreadDB& db) : db_(db) {}

    void RemovePhone(int ciscophoneid);
    // The memberships of all these phones, in one statement however many there are.
    void RemovePhones(const std::vector<int>& ciscophoneids);
    void RemoveZone(int ciscozoneid);

    // Adds the phone to the group unless it is a member already, so a group never lists a
    // phone twice, also when two consoles add it at the same time.
    void AddMember(int ciscozoneid, int ciscophoneid);
    void RemoveMember(int ciscozoneid, int ciscophoneid);

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
