/*
 * Deletes every zoneplayer row of one zone and hands back the database's result for that command.
 */
#include "service/storage/zoneplayertable.h"

namespace zentrana {

DbResult ZonePlayerTable::RemoveZone(int zoneid) {
    DbQuery remove("delete from zoneplayer where zoneid=:zoneid;");
    remove.SetParam("zoneid", std::int64_t{zoneid});
    return db_.DBRunCommand(remove);
}

}  // namespace zentrana
