#pragma once

#include "service/storage/threaddb.h"

namespace zentrana {

// Table ciscophonezone: which phone belongs to which paging group. Membership rows refer to
// phones and groups by their identities; whoever removes a phone or a group removes its rows.
class CiscoPhoneZoneTable {
public:
    explicit CiscoPhoneZoneTable(TThreadDB& db) : db_(db) {}

    DbResult RemovePhone(int ciscophoneid);
    DbResult RemoveZone(int ciscozoneid);

private:
    TThreadDB& db_;
};

}  // namespace zentrana
