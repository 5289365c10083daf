/*
 * Checks that CiscoPhoneTable::UsesCredential reports a match only when the user and the password
 * both match one phone row. The rows hold a full pair, an empty password, an empty user and NULLs.
 * The cases try a user with another row's password, a different letter case, empty input and a
 * password made of quoted SQL text.
 */
#include <gtest/gtest.h>

#include <string>

#include "service/storage/ciscophonetable.h"
#include "tests/storage/storagefixture.h"

namespace zentrana::test {
namespace {

using CiscoPhoneTableTest = StorageTest;

TEST_F(CiscoPhoneTableTest, UsesCredentialMatchesOnlyACompleteCredentialOfOnePhone) {
    InitDatabase();
    TThreadDB db;
    Exec(db,
         "insert into ciscophone(ciscophoneid, phonename, phoneuser, "
         "phonepassword) values (0, 'SEP1', 'alice', 'pw1'), "
         "(1, 'SEP2', 'bob', ''), (2, 'SEP3', '', 'pw3'), "
         "(3, 'SEP4', NULL, NULL)");
    CiscoPhoneTable phones(db);

    struct Case {
        std::string user;
        std::string password;
        bool expected;
    };
    // The bob and empty-user cases expect an exact match on a row with a blank half to still be
    // refused.
    const Case cases[] = {
        {"alice", "pw1", true},
        {"alice", "pw3", false},
        {"ALICE", "pw1", false},
        {"bob", "", false},
        {"", "pw3", false},
        {"", "", false},
        {"alice", "' or '1'='1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(phones.UsesCredential(c.user, c.password), c.expected)
            << c.user << " / " << c.password;
    }
}

}  // namespace
}  // namespace zentrana::test
