#include "service/storage/ciscophonezonetable.h"

namespace zentrana {

DbResult CiscoPhoneZoneTable::RemovePhone(int ciscophoneid) {
    DbQuery remove("delete from ciscophonezone where ciscophoneid=:ciscophoneid;");
    remove.SetParam("ciscophoneid", std::int64_t{ciscophoneid});
    return db_.DBRunCommand(remove);
}

DbResult CiscoPhoneZoneTable::RemoveZone(int ciscozoneid) {
    DbQuery remove("delete from ciscophonezone where ciscozoneid=:ciscozoneid;");
    remove.SetParam("ciscozoneid", std::int64_t{ciscozoneid});
    return db_.DBRunCommand(remove);
}

}  // namespace zentrana
