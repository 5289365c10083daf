/*
 * Lists the phones of one paging group by joining its membership rows to table ciscophone, so only
 * memberships whose phone row exists come back, sorted by phone name.
 */
#include "service/storage/zonememberquery.h"

namespace zentrana {

std::vector<GroupMember> ZoneMemberQuery::Members(int ciscozoneid) {
    DbQuery query(
        "select cp.phonename phonename,cpz.ciscophoneid ciscophoneid from ciscophonezone "
        "cpz,ciscophone cp where cpz.ciscozoneid=:ciscozoneid and "
        "cp.ciscophoneid=cpz.ciscophoneid order by phonename;");
    query.SetParam("ciscozoneid", std::int64_t{ciscozoneid});
    db_.DBRunQuery(query);
    std::vector<GroupMember> members;
    // RowCount sizes the vector once; the loop then copies each row's phone identity and name.
    members.reserve(query.RowCount());
    for (query.First(); !query.Eof(); query.Next()) {
        members.push_back(
            {static_cast<int>(query.AsInt("ciscophoneid")), query.AsString("phonename")});
    }
    return members;
}

}  // namespace zentrana
