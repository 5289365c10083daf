/*
 * Checks ConsoleAccess against a fake account directory. Root and the service's own uid are let in
 * whatever the group setting. Other uids get in only when the configured group resolves and
 * appears among their groups. Accounts without a name are shown by their uid. A last test reads
 * the real system account database.
 */
#include "service/appserver/consoleaccess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace zentrana {
namespace {

constexpr uid_t kServiceUid = 990;
constexpr gid_t kAdminGroup = 1500;

// alice (1001) is in the group as a supplementary group, bob (1002) through his primary group,
// carol (1003) is not in it; 4242 is no account at all.
AccountDirectory FakeDirectory() {
    // Static so that the lambdas, which capture nothing, can still read the tables.
    static const std::map<uid_t, std::string> names{
        {0, "root"}, {kServiceUid, "zentrana"}, {1001, "alice"}, {1002, "bob"}, {1003, "carol"}};
    static const std::map<std::string, std::vector<gid_t>> groups{
        {"root", {0}},
        {"zentrana", {990}},
        {"alice", {1001, 27, kAdminGroup}},
        {"bob", {kAdminGroup}},
        {"carol", {1003, 27}}};
    // groupsOf ignores the uid and looks the name up in the table; groupId knows only
    // consoleadmins, so any other group name resolves to nothing.
    return {
        .nameOf = [](uid_t uid) -> std::optional<std::string> {
            const auto found = names.find(uid);
            return found == names.end() ? std::nullopt : std::optional(found->second);
        },
        .groupsOf = [](const std::string& name, uid_t) { return groups.at(name); },
        .groupId = [](const std::string& name) -> std::optional<gid_t> {
            return name == "consoleadmins" ? std::optional(kAdminGroup) : std::nullopt;
        },
    };
}

TEST(ConsoleAccess, ServesRootTheServiceAccountAndTheGroupOnly) {
    // The last two cases show root and the service account pass even when the group cannot be
    // resolved.
    const struct {
        const char* who;
        uid_t uid;
        const char* group;
        bool allowed;
    } cases[] = {
        {"root", 0, "consoleadmins", true},
        {"the service's account", kServiceUid, "consoleadmins", true},
        {"member through a supplementary group", 1001, "consoleadmins", true},
        {"member through the primary group", 1002, "consoleadmins", true},
        {"non-member", 1003, "consoleadmins", false},
        {"unknown uid", 4242, "consoleadmins", false},
        {"member, but the group does not exist", 1001, "nosuchgroup", false},
        {"member, but no group is set", 1001, "", false},
        {"root without any group", 0, "nosuchgroup", true},
        {"service account without any group", kServiceUid, "", true},
    };
    for (const auto& c : cases) {
        // Each case builds a fresh ConsoleAccess, so no case depends on an earlier one.
        const ConsoleAccess access(kServiceUid, c.group, FakeDirectory());
        EXPECT_EQ(access.Allows(c.uid), c.allowed) << c.who;
    }
}

TEST(ConsoleAccess, NamesAnAccountOrElseItsUid) {
    const ConsoleAccess access(kServiceUid, "consoleadmins", FakeDirectory());
    EXPECT_EQ(access.AccountName(1003), "carol");
    // 4242 has no name in the fake directory, so its decimal uid is used as the name.
    EXPECT_EQ(access.AccountName(4242), "4242");
}

// The system's database: this process's own account is found with its primary group.
TEST(SystemAccountDirectory, FindsThisAccountAndItsPrimaryGroup) {
    const AccountDirectory directory = SystemAccountDirectory();
    const auto name = directory.nameOf(::getuid());
    ASSERT_TRUE(name);
    const std::vector<gid_t> groups = directory.groupsOf(*name, ::getuid());
    EXPECT_NE(std::ranges::find(groups, ::getgid()), groups.end());
    // Relies on a host where the group root has id 0 and no group has the made-up name.
    EXPECT_EQ(directory.groupId("root"), 0U);
    EXPECT_EQ(directory.groupId("no-such-group-zentrana"), std::nullopt);
    // uid_t(-2) is expected to have no account on the test host.
    EXPECT_EQ(directory.nameOf(static_cast<uid_t>(-2)), std::nullopt);
}

}  // namespace
}  // namespace zentrana
