#pragma once

#include <optional>
#include <string>
#include <vector>

#include "service/storage/threaddb.h"

namespace zentrana {

// A phone that belongs to a paging group.
struct GroupMember {
    int ciscophoneid = 0;
    std::string phonename;
};

// Table ciscophonezone: which phone belongs to which paging group. Membership rows refer to
// phones and groups by their identities; whoever removes a phone or a group removes its rows.
// Queries that cannot run throw QueryFailed (tablequery.h).
class CiscoPhoneZoneTable {
  public:
    explicit CiscoPhoneZoneTable(TThreadDB& db) : db_(db) {}

    DbResult RemovePhone(int ciscophoneid);
    // The memberships of all these phones, in one statement however many there are.
    DbResult RemovePhones(const std::vector<int>& ciscophoneids);
    DbResult RemoveZone(int ciscozoneid);

    // Members whose phone still exists, by phone name.
    std::vector<GroupMember> Members(int ciscozoneid);
    // Adds the phone to the group unless it is a member already, so a group never lists a
    // phone twice, also when two consoles add it at the same time.
    DbResult AddMember(int ciscozoneid, int ciscophoneid);
    DbResult RemoveMember(int ciscozoneid, int ciscophoneid);

    // The phones that membership can name, read from table ciscophone.
    std::optional<int> PhoneIdByName(const std::string& phonename);
    // Every phone name, in the order the database returns them.
    std::vector<std::string> AllPhoneNames();

  private:
    TThreadDB& db_;
};

}  // namespace zentrana
