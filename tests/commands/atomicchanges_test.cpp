// Commands that change several rows keep all of them or none.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "service/protocol/envelope.h"
#include "tests/commands/zonecommandfixture.h"
#include "tests/support/membersrequest.h"

namespace zentrana::test {
namespace {

const std::string kSaveError = StatusError(-2009, "Database error saving changes. See logs.");

// Groups Lobby (0) and Yard (1); phones Desk (0), Door (1) and Hall (2); Desk, Door and Hall in
// the Lobby, Door in the Yard.
class AtomicChanges : public ZoneCommandTest {
  protected:
    void SetUp() override {
        ZoneCommandTest::SetUp();
        ASSERT_EQ(Device("ADDCISCOZONE", {"Lobby", "239.1.1.1", "20480", "10.0.0.5", "4", "80"}),
                  "");
        ASSERT_EQ(Device("ADDCISCOZONE", {"Yard", "239.1.1.2", "20482", "10.0.0.5", "4", "80"}),
                  "");
        AddPhone("Desk", "10.1.0.1");
        AddPhone("Door", "10.1.0.2");
        AddPhone("Hall", "10.1.0.3");
        Execute(
            "insert into ciscophonezone(RecordID,ciscophonezoneid,ciscozoneid,ciscophoneid) "
            "values (0,0,0,0),(1,1,0,1),(2,2,0,2),(3,3,1,1)");
    }

    // Every row that the commands below may change.
    Table Everything() {
        Table rows = Rows("select ciscozoneid,zonename from ciscozone order by 1");
        for (auto& row : Rows("select ciscophoneid,phonename from ciscophone order by 1")) {
            rows.push_back(row);
        }
        for (auto& row : Rows("select RecordID,ciscozoneid,ciscophoneid from ciscophonezone "
                              "order by 1")) {
            rows.push_back(row);
        }
        return rows;
    }
};

// Each change fails on a later row than the first, after the command has changed others.
TEST_F(AtomicChanges, AStatementThatFailsHalfwayLeavesEveryRowAsItWas) {
    struct Case {
        const char* what;
        const char* failingRow;  // the row whose change fails
        std::function<std::string()> command;
    };
    const Case cases[] = {
        {"removing a group with its memberships",
         "before delete on ciscophonezone when OLD.ciscophoneid=2",
         [this] { return Device("REMOVECISCOZONE", {"Lobby"}); }},
        {"removing a phone with its memberships", "before delete on ciscophone",
         [this] { return Device("REMOVECISCOPHONE", {"Door"}); }},
        {"replacing the members of a group",
         "before insert on ciscophonezone when NEW.ciscophoneid=2",
         [this] {
             return ZonesRequest(MembersRequest("Yard", {"Desk", "Hall"}));
         }},
    };
    const Table before = Everything();
    for (const auto& c : cases) {
        Execute(std::string("create trigger fail ") + c.failingRow +
                " begin select raise(abort, 'failed on purpose'); end");
        EXPECT_EQ(c.command(), kSaveError) << c.what;
        EXPECT_EQ(Everything(), before) << c.what;
        Execute("drop trigger fail");
    }
}

}  // namespace
}  // namespace zentrana::test
